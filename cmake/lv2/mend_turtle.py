#!/usr/bin/env python3
"""Mends the Turtle that the framework's LV2 helper writes into a plug-in bundle (manifest.ttl,
dsp.ttl, ui.ttl), so that the bundle passes LV2's validator and hosts list it properly.

The framework (JUCE 7.0.5 as Debian ships it) writes every plug-in as a bare lv2:Plugin with
no licence and no units, lists ui:noUserResize as extension data and opts:interface as a UI
feature, gives enumerated parameters scale points in the 0..1 normalised range while their
default, minimum and maximum are in the parameter's own range, offers every parameter as
writable, and publishes an unnamed program as a blank preset. This runs after the helper, on
its output, and changes nothing else: URIs, names and parameter IDs stay as written.

The edits follow the helper's exact layout. Where that layout is not found the script fails
with a message instead of writing a half-mended bundle, so a framework update that changes
it breaks the build rather than the bundle.

    mend_turtle.py BUNDLE --uri URI --plugin-class lv2:LimiterPlugin --license IRI
                   --lv2-version MINOR.MICRO [--unit ID=UNIT]... [--read-only ID]...
"""

import argparse
import re
import sys
from pathlib import Path


class TurtleLayoutError(Exception):
    pass


def blocks_of(text):
    """The helper separates its statements by one blank line."""
    return text.split("\n\n")


def number(value):
    return format(value, ".7g")


def edit_list(block, predicate, drop):
    """Removes items from an object list the helper writes one per line:
    '\\t<predicate>\\n\\t\\titem ,\\n\\t\\titem ;'. Drops the whole statement when nothing is left."""
    pattern = re.compile(r"(\t" + re.escape(predicate) + r")((?:\n\t\t[^\n]*?(?: ,| ;| \.))+)")
    match = pattern.search(block)
    if match is None:
        raise TurtleLayoutError(f"no list of {predicate}")
    lines = match.group(2).split("\n")[1:]
    terminator = lines[-1][-1]
    items = [line.strip().rstrip(",;.").strip() for line in lines]
    kept = [item for item in items if item not in drop]
    if not kept:
        if terminator == ".":
            raise TurtleLayoutError(f"{predicate} ends its statement and cannot be dropped whole")
        return block[: match.start()] + block[match.end() + 1 :].lstrip("\n")
    body = " ,".join("\n\t\t" + item for item in kept)
    return block[: match.start()] + match.group(1) + body + " " + terminator + block[match.end() :]


def mend_parameter(block, parameter_id, unit):
    if unit is not None:
        range_line = "\trdfs:range atom:Float ;\n"
        if range_line not in block:
            raise TurtleLayoutError(f"parameter {parameter_id} has no range line")
        block = block.replace(range_line, range_line + f"\tunits:unit units:{unit} ;\n", 1)

    if "lv2:scalePoint" in block:
        # The helper writes each scale point's value as index / (count - 1); the parameter's
        # default and bounds are in its own range, where the host compares them.
        minimum = re.search(r"\tlv2:minimum (\S+)", block)
        maximum = re.search(r"\tlv2:maximum (\S+)", block)
        if minimum is None or maximum is None:
            raise TurtleLayoutError(f"parameter {parameter_id} has scale points but no range")
        low, high = float(minimum.group(1)), float(maximum.group(1))
        values = list(re.finditer(r"(\t\trdf:value )(\S+)( ;)", block))
        if len(values) < 2:
            raise TurtleLayoutError(f"parameter {parameter_id} has fewer than two scale points")
        last = len(values) - 1
        pieces, position = [], 0
        for index, match in enumerate(values):
            pieces.append(block[position : match.start(2)])
            pieces.append(number(low + (high - low) * index / last))
            position = match.end(2)
        pieces.append(block[position:])
        block = "".join(pieces)
    return block


def mend_plugin(block, args):
    class_line = "\ta lv2:Plugin ;\n"
    if class_line not in block:
        raise TurtleLayoutError("the plug-in is not described as 'a lv2:Plugin'")
    block = block.replace(class_line, f"\ta lv2:Plugin , {args.plugin_class} , doap:Project ;\n", 1)

    description = re.search(r"\tdoap:description \"[^\n]*\" ;\n", block)
    if description is None:
        raise TurtleLayoutError("the plug-in has no description")
    license_line = f"\tdoap:license <{args.license}> ;\n"
    block = block[: description.end()] + license_line + block[description.end() :]

    minor, micro = args.lv2_version
    for name, value in (("minorVersion", minor), ("microVersion", micro)):
        block, count = re.subn(r"(\tlv2:" + name + r" )\d+( ;)", r"\g<1>" + str(value) + r"\2", block)
        if count != 1:
            raise TurtleLayoutError(f"the plug-in has no lv2:{name}")

    # An empty IRI resolves to the Turtle file itself; a bare address is not an IRI at all.
    block = re.sub(r"\t\tfoaf:(mbox|homepage) <> ;\n", "", block)
    block = re.sub(r"(\t\tfoaf:mbox <)(?![a-z][a-z0-9+.-]*:)([^>]+>)", r"\1mailto:\2", block)

    if args.read_only:
        block = edit_list(block, "patch:writable", {"plug:" + parameter for parameter in args.read_only})
    return block


def mend_dsp(text, args):
    blocks = blocks_of(text)
    subject = f"<{args.uri}>\n"
    found_plugin = False
    found_parameters = set()
    for index, block in enumerate(blocks):
        parameter = re.match(r"plug:(\S+)\n\ta lv2:Parameter ;\n", block)
        if parameter is not None:
            parameter_id = parameter.group(1)
            found_parameters.add(parameter_id)
            blocks[index] = mend_parameter(block, parameter_id, args.units.get(parameter_id))
        elif block.startswith(subject):
            found_plugin = True
            blocks[index] = mend_plugin(block, args)
    if not found_plugin:
        raise TurtleLayoutError(f"dsp.ttl does not describe {args.uri}")
    unknown = (set(args.units) | set(args.read_only)) - found_parameters
    if unknown:
        raise TurtleLayoutError("no such parameters: " + ", ".join(sorted(unknown)))
    return "\n\n".join(blocks)


def mend_ui(text):
    blocks = blocks_of(text)
    for index, block in enumerate(blocks):
        # ui:noUserResize is a feature, not extension data; opts:interface is extension data,
        # not a feature. The UI still answers for both where a host asks.
        if "\tlv2:extensionData" in block:
            block = edit_list(block, "lv2:extensionData", {"ui:noUserResize"})
        if "\tlv2:optionalFeature" in block:
            block = edit_list(block, "lv2:optionalFeature", {"opts:interface"})
        blocks[index] = block
    return "\n\n".join(blocks)


def mend_manifest(text):
    # A program without a name becomes a preset that hosts list as a blank line, and it stores
    # nothing but the program's index: leave it out.
    blocks = blocks_of(text)
    kept = [block for block in blocks if not ("\ta pset:Preset ;" in block and '\trdfs:label "" ;' in block)]
    return "\n\n".join(kept)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bundle", type=Path, help="the .lv2 folder the framework's helper wrote")
    parser.add_argument("--uri", required=True, help="the plug-in's URI")
    parser.add_argument("--plugin-class", required=True, help="an LV2 plug-in class, e.g. lv2:AnalyserPlugin")
    parser.add_argument("--license", required=True, help="the licence's IRI")
    parser.add_argument("--lv2-version", required=True, help="the LV2 version as MINOR.MICRO")
    parser.add_argument("--unit", action="append", default=[], help="PARAMETER_ID=UNIT, a unit of LV2's units")
    parser.add_argument("--read-only", action="append", default=[], help="a parameter hosts may read but not set")
    args = parser.parse_args(argv)

    if not re.fullmatch(r"lv2:\w+Plugin", args.plugin_class):
        parser.error(f"not an LV2 plug-in class: {args.plugin_class}")
    version = re.fullmatch(r"(\d+)\.(\d+)", args.lv2_version)
    if version is None:
        parser.error(f"not MINOR.MICRO: {args.lv2_version}")
    args.lv2_version = (int(version.group(1)), int(version.group(2)))
    units = {}
    for item in args.unit:
        parameter, _, unit = item.partition("=")
        if not parameter or not re.fullmatch(r"[a-z]+", unit):
            parser.error(f"not PARAMETER_ID=UNIT: {item}")
        units[parameter] = unit
    args.units = units
    return args


def mend_bundle(args):
    if "\tdoap:license " in (args.bundle / "dsp.ttl").read_text(encoding="utf-8"):
        # Mended before, and not rewritten by the helper since: the edits are not repeated.
        return
    files = {"dsp.ttl": lambda text: mend_dsp(text, args), "ui.ttl": mend_ui, "manifest.ttl": mend_manifest}
    mended = {}
    for name, mend in files.items():
        path = args.bundle / name
        if name == "ui.ttl" and not path.exists():
            continue
        mended[path] = mend(path.read_text(encoding="utf-8"))
    # Nothing is written until every file has been mended.
    for path, text in mended.items():
        path.write_text(text, encoding="utf-8")


def main(argv):
    args = parse_arguments(argv)
    try:
        mend_bundle(args)
    except (TurtleLayoutError, OSError) as error:
        print(f"mend_turtle.py: {args.bundle}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
