"""python -m velmora_cli: the same as the velmora command."""
import sys

from velmora_cli.main import main

sys.exit(main())
