#!/bin/sh
# Runs a test under a fresh Xvfb with one 1280x1024 screen. The search for a free display
# starts at a number drawn from the process id, so that tests started together by a parallel
# run do not race for the same display.
exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1280x1024x24" "$@"
