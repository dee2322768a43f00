// The headers every test file starts with, precompiled once for all the test binaries.
