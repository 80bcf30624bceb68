# The second run of getTEQO: a job that outlives the program it was started in. Sourced by tests/e2e/run.
