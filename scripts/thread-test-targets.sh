#!/usr/bin/env bash
# The test executables whose cases carry the label "threads" (run under the thread sanitizer):
# the renderer, the shader sampled from many threads, and a multi-threaded render of the rock
# through the korvelin command; presets and batches (a batch builds and renders on many threads,
# and draws its contact sheet a row at a time on whichever thread finished the row; its files are
# staged from every worker);
# the studio's server with its worker thread and request threads; large mesh exports, whose writers
# split, format and copy on several threads; the bake (its texel rows, padding and PNG bands on many
# threads, in the process and through the korvelin command).
echo render_test shader_test cli_render_test korvelin workflow_batch_test workflow_sheet_test cli_staged_output_test studio_server_test export_threads_test \
  bake_test bake_cli_test
