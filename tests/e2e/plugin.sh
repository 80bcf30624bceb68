# The plug-in in a host of ours, signed in from the session the standalone run saved. Sourced by tests/e2e/run.
