vorlix_add_test(commands_test SOURCES test_files.cpp LIBS vorlix_commands)
