note("compiled")
