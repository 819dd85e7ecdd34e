#!/bin/sh
# Runs a test under a fresh Xvfb with one 1920x1080 screen. The search for a free display starts
# at a number drawn from the process id, so that tests started together do not race for one.
exec xvfb-run -a -n $((1000 + $$ % 800)) -s "-screen 0 1920x1080x24" "$@"
