#!/bin/sh
# Runs a test under a fresh Xvfb with one 1920x1080 screen. The search for a free display starts
# at a number drawn from the process id, so that tests started together do not race for one.
# xvfb-run looks for a free display when it reads -a, so the number comes first.
# The server never resets (-noreset): at each reset, which comes when its last client goes, Xvfb
# signals the process that started it (SIGUSR1), and after the test that is the ended xvfb-run,
# whose number another process may have been given meanwhile.
exec xvfb-run -n $((1000 + $$ % 800)) -a -s "-screen 0 1920x1080x24 -noreset" "$@"
