"""The common ending of the generators under tools/: write the data files they build, or, with
--check on the command line (as CTest runs them), fail when a file on disk is not what the
generator would write.
"""
import json
import os
import sys


def write_or_check(data_dir, outputs, generator, problems=()):
    """outputs maps a path under data_dir to the tree stored there (the project's JSON layout:
    one-space indent and a final newline). `problems` are faults the generator found itself;
    they fail the run in either mode. Exits 1, listing what is stale, when anything is."""
    check = "--check" in sys.argv
    stale = list(problems)
    for rel, tree in outputs.items():
        text = json.dumps(tree, indent=1) + "\n"
        path = os.path.join(data_dir, rel)
        if check:
            try:
                with open(path) as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                stale.append(path)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
    if stale:
        print("stale (run %s):" % generator, " ".join(stale))
        sys.exit(1)
