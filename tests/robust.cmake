# Robustness: hostile files, BMPs of other tools, writers racing for one output.

vorlix_add_test(hostile_test SOURCES test_files.cpp LIBS vorlix_commands)
if(VORLIX_SANITIZE)
  # Memory limits mean nothing under the sanitizers' shadow memory: skipped there.
  target_compile_definitions(hostile_test PRIVATE VORLIX_SANITIZE=1)
endif()
