# The one test of a build configured without GoogleTest: it fails, and says what to install.
message(FATAL_ERROR "The tests were not built: GoogleTest was not found when the build was "
                    "configured. Install it (apt-get install libgtest-dev) and configure again.")
