"""The test build of the site. The site we ship carries no switch: no ?seed=, ?today= or ?ticks=,
no window.volkarin. The browser tests and the benchmark make their own site from the same build's
module (taken out of the shipped site) and the source tree's page, with the page's test forms of
its clock and probe (web/make_site.py --test), in a folder of their own."""

import os
import shutil
import subprocess
import sys


def module_of(site, out):
    """The module's three files of a built site under their plain names, in `out`."""
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(site):
        stem, _, rest = name.partition(".")
        ext = rest.rpartition(".")[2]
        if stem == "game" and rest.count(".") == 1 and ext in ("js", "wasm", "data"):
            shutil.copy(os.path.join(site, name), os.path.join(out, "game." + ext))
    return out


def late_of(site, out):
    """The files a built site carries in its late.<hash>.bin (what play needs after the first
    frame: name, size, bytes, again and again), back into the folder `out` as the build keeps them."""
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(site):
        stem, _, rest = name.partition(".")
        if stem == "late" and rest.count(".") == 1 and rest.endswith(".bin"):
            with open(os.path.join(site, name), "rb") as f:
                data = f.read()
            at = 0
            while at < len(data):
                relative = data[at + 1:at + 1 + data[at]].decode()
                at += 1 + data[at]
                size = int.from_bytes(data[at:at + 4], "little")
                path = os.path.join(out, relative)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data[at + 4:at + 4 + size])
                at += 4 + size
    return out


def make(site, source, out, compress=False, root=None):
    """Makes the test site of the shipped `site` in `out` from the page of `root` (default: the
    source tree `source`), with the site maker of `source`. Uncompressed unless asked: a test
    serves it from this machine, and brotli at its best takes seconds over the module."""
    maker = os.path.join(source, "web", "make_site.py")
    if not os.path.isfile(maker):
        raise RuntimeError("VOLKARIN_WEB_SOURCE must name the source tree the site was built from (no %s)" % maker)
    module = module_of(site, out + "-module")
    late = late_of(site, out + "-late")
    args = [sys.executable, maker, "--root", root or source, "--module", module, "--late", late, "--out", out,
            "--test"]
    if not compress:
        args.append("--no-compress")
    subprocess.run(args, check=True, capture_output=True, timeout=300)
    return out
