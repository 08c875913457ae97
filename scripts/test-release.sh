#!/usr/bin/env bash
# The whole suite on the optimised build (build/release), run as scripts/test.sh runs it: a test
# that passes only with the sanitizers' slower code fails here. JOBS=n limits the build's jobs.
exec bash "$(dirname "$0")/test.sh" --release
