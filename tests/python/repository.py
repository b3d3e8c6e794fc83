"""Where the tests find the repository's own files (examples/, scripts/,
tests/texts/). VELMORA_REPOSITORY names the checkout when these tests run
from a copy outside it, as the release check runs them against an installed
wheel; otherwise it is the tree they sit in."""
import os
import pathlib

ROOT = pathlib.Path(os.environ.get("VELMORA_REPOSITORY") or pathlib.Path(__file__).resolve().parents[2])
