#!/usr/bin/env bash
# The test executables whose cases carry the label "module" and not "cli": the module driven
# through the loaded module file (start-up, generator, rock, shader, descriptions, messages,
# tracks). The platform builds that cannot run the whole house build these.
echo startup_test missing_services_test maker_parameters_test layer_records_test rock_test shader_test \
  maker_description_test maker_messages_test maker_tracks_test buildservices_test scenefile_module_test \
  module_paths_test shader_golden_test
