"""The velmora command-line tool: check, outline and dump interface files.

Written over the velmora module's public API; `velmora --help` lists the
commands.
"""
