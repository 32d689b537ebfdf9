#!/usr/bin/env bash
# The test executables whose cases carry the label "threads" (run under the thread sanitizer).
echo render_test
