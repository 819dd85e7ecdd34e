#!/bin/sh
# Runs a test under a fresh Xvfb with one 1280x1024 screen. The search for a free display
# starts at a number drawn from the process id, so that tests started together by a parallel
# run do not race for the same display.
# xvfb-run looks for a free display when it reads -a, so the number comes first.
# The server never resets (-noreset): at each reset, which comes when its last client goes, Xvfb
# signals the process that started it (SIGUSR1), and after the test that is the ended xvfb-run,
# whose number another process may have been given meanwhile.
exec xvfb-run -n $((100 + $$ % 800)) -a -s "-screen 0 1280x1024x24 -noreset" "$@"
