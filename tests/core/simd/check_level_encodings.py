#!/usr/bin/env python3
"""Fails when code built for AVX2 or AVX-512 holds a legacy-SSE instruction on a vector register.

Inside code built for AVX, the compiler encodes every vector and floating-point instruction with a VEX or EVEX
prefix. A legacy-SSE one (written out in inline assembly, or from a helper built for another level) costs Intel
processors a transition penalty each time it runs while the upper halves of the vector registers are dirty; AMD
processors pay nothing, so a benchmark on one vendor's machine never shows it. This check reads the disassembly
of the built libraries instead, which is the same on every machine.

A function counts as built for AVX2 or AVX-512 when its name says so (avx2 or avx512 in any case, in its own name or
its class's, not in template arguments) or when it holds a VEX- or EVEX-encoded instruction. Every function that
holds one must also say its level in its name, so that a function built for a level stays recognisable whatever it
holds.

Usage: check_level_encodings.py OBJDUMP LIBRARY...
"""
import re
import subprocess
import sys

FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\s+(.*)$")
VECTOR_REGISTER = re.compile(r"%[xyz]mm\d+")
LEVEL_NAME = re.compile(r"avx2|avx512", re.IGNORECASE)
# Prefixes objdump writes before a mnemonic.
PREFIXES = {"lock", "rep", "repz", "repnz", "repe", "repne", "notrack", "bnd", "data16", "addr32", "{vex}", "{vex3}",
            "{evex}", "cs", "ds", "es", "fs", "gs", "ss"}


def mnemonic_and_operands(text):
    words = text.split()
    while words and words[0] in PREFIXES:
        words = words[1:]
    if not words:
        return "", ""
    return words[0], " ".join(words[1:])


def own_name(demangled):
    """The qualified name without template arguments and parameter lists: a helper instantiated for a level's type
    is named after the helper, and is built for the level only if the compiler took it into a function that is."""
    name, depth = [], 0
    for c in demangled:
        if c in "<(":
            depth += 1
        elif c in ">)" and depth > 0:
            depth -= 1
        elif depth == 0:
            name.append(c)
    return "".join(name)


def is_vex(mnemonic, operands):
    return mnemonic.startswith("v") and (VECTOR_REGISTER.search(operands) or mnemonic.startswith("vzero"))


def is_legacy_sse(mnemonic, operands):
    return not mnemonic.startswith("v") and VECTOR_REGISTER.search(operands) is not None


def functions_of(objdump, library):
    """(object, function, [instruction text]) for every function in the library's disassembly."""
    listing = subprocess.run([objdump, "-d", "-C", "-w", "--no-show-raw-insn", library], check=True,
                             capture_output=True, text=True).stdout
    member, name, body = "", None, []
    for line in listing.splitlines():
        if line.startswith("In archive") or not line.strip():
            continue
        if "file format" in line:
            member = line.split(":")[0]
            continue
        match = FUNCTION.match(line)
        if match:
            if name is not None:
                yield member, name, body
            name, body = match.group(1), []
            continue
        match = INSTRUCTION.match(line)
        if match and name is not None:
            body.append(match.group(1).split("#")[0].strip())
    if name is not None:
        yield member, name, body


def faults_in(objdump, library):
    faults, level_functions = [], 0
    for member, name, body in functions_of(objdump, library):
        parsed = [mnemonic_and_operands(text) for text in body]
        holds_vex = any(is_vex(m, o) for m, o in parsed)
        named = LEVEL_NAME.search(own_name(name)) is not None
        if not (holds_vex or named):
            continue
        level_functions += 1
        where = f"{member}: {name}"
        if holds_vex and not named:
            faults.append(f"{where}\n    holds VEX-encoded instructions but its name says no level (avx2 or avx512)")
        legacy = [text for text, (m, o) in zip(body, parsed) if is_legacy_sse(m, o)]
        for text in legacy[:5]:
            faults.append(f"{where}\n    legacy-SSE instruction in code built for AVX: {text}")
        if len(legacy) > 5:
            faults.append(f"{where}\n    ... and {len(legacy) - 5} more legacy-SSE instructions")
    return faults, level_functions


def main(objdump, libraries):
    all_faults, checked = [], 0
    for library in libraries:
        faults, count = faults_in(objdump, library)
        all_faults += faults
        checked += count
    if checked == 0:
        print("no function built for AVX2 or AVX-512 found: the check would prove nothing")
        return 1
    for fault in all_faults:
        print(fault)
    print(f"{checked} functions built for AVX2 or AVX-512 checked, {len(all_faults)} faults")
    return 1 if all_faults else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
