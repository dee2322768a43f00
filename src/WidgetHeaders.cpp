// The headers the window's libraries start with, precompiled once for them all.
