# Run at the start of every python3 that cmake/run-test.sh starts in a sanitizer build: the
# sanitizer runtime preloaded into this python3 and its leak-check setting are for it alone, so
# the programs it starts (curl, our own) get the environment run-test.sh was given.
import os

if "TAVELO_CHILD_ASAN_OPTIONS" in os.environ:
    os.environ["ASAN_OPTIONS"] = os.environ.pop("TAVELO_CHILD_ASAN_OPTIONS")
    os.environ.pop("LD_PRELOAD", None)
