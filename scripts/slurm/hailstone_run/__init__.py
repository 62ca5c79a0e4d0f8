"""The run directory of a sharded search on Slurm: its manifest, its parts,
what Slurm says of its jobs, its status and its merge. `submit` and
`merge-run` beside this folder are the programs built on it."""
