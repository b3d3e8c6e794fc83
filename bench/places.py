"""Where the benchmarks find the repository, their cached inputs and their results."""

import os
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent
WORK = HERE / "work"  # generated inputs and the peer's venv, made once
RESULTS = HERE / "results"
GENERATOR = REPO / "scripts" / "generate_fidl.py"
PEER_VENV = WORK / "peer-venv"
PEER_PYTHON = PEER_VENV / "bin" / "python"
CORPUS_DIR = os.environ.get("VELMORA_CORPUS_DIR")
