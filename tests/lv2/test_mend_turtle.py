#!/usr/bin/env python3
"""The LV2 Turtle mender on a small copy of what the framework's helper writes (the limiter's
bundle, cut down to three parameters and one port, plus a named preset beside the blank one)."""

import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
MENDER = HERE.parent.parent / "cmake" / "lv2" / "mend_turtle.py"
FIXTURE = HERE / "fixtures" / "framework-output.lv2"
URI = "https://dravin.audio/plugins/kolu-limiter"
LICENSE = "https://spdx.org/licenses/GPL-3.0-or-later"
STANDARD_OPTIONS = ["--uri", URI, "--plugin-class", "lv2:LimiterPlugin", "--license", LICENSE,
                    "--lv2-version", "2.2", "--unit", "Threshold=db", "--unit", "TruePeak=db",
                    "--read-only", "TruePeak"]


def parameter_block(dsp, parameter_id):
    match = re.search(r"^plug:" + parameter_id + r"\n.*?(?:\n\n|\Z)", dsp, re.S | re.M)
    assert match is not None, parameter_id
    return match.group(0)


def object_list(dsp, predicate):
    match = re.search(r"\t" + re.escape(predicate) + r"((?:\n\t\t[^\n]*)+?) [;.]\n", dsp)
    assert match is not None, predicate
    return [item.strip().rstrip(",").strip() for item in match.group(1).split("\n")[1:]]


class MendedBundle(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.bundle = Path(self.folder.name) / "bundle.lv2"
        shutil.copytree(FIXTURE, self.bundle)

    def tearDown(self):
        self.folder.cleanup()

    def mend(self, *options):
        return subprocess.run([sys.executable, str(MENDER), str(self.bundle), *options],
                              capture_output=True, text=True)

    def mend_ok(self, *options):
        result = self.mend(*(options or STANDARD_OPTIONS))
        self.assertEqual(result.returncode, 0, result.stderr)

    def read(self, name):
        return (self.bundle / name).read_text(encoding="utf-8")

    def test_plugin_is_a_classed_project_with_licence_and_release_version(self):
        self.mend_ok()
        dsp = self.read("dsp.ttl")
        self.assertIn("\ta lv2:Plugin , lv2:LimiterPlugin , doap:Project ;\n", dsp)
        self.assertEqual(dsp.count(f"\tdoap:license <{LICENSE}> ;\n"), 1)
        self.assertIn("\tlv2:minorVersion 2 ;\n\tlv2:microVersion 2 ;\n", dsp)
        # The product's own version stays for people to read.
        self.assertIn('\t\tdoap:revision "1.0.1" ;\n', dsp)

    def test_contact_addresses(self):
        # (what the helper wrote, what the bundle must say; None: no such line)
        cases = [
            ("<>", None, "an empty address resolves to the Turtle file itself"),
            ("<info@dravin.audio>", "<mailto:info@dravin.audio>", "a bare address is not an IRI"),
            ("<mailto:info@dravin.audio>", "<mailto:info@dravin.audio>", "an IRI stays"),
        ]
        original = self.read("dsp.ttl")
        for written, expected, label in cases:
            with self.subTest(label):
                (self.bundle / "dsp.ttl").write_text(original.replace("foaf:mbox <>", "foaf:mbox " + written))
                self.mend_ok()
                dsp = self.read("dsp.ttl")
                if expected is None:
                    self.assertNotIn("foaf:mbox", dsp)
                else:
                    self.assertIn(f"\t\tfoaf:mbox {expected} ;\n", dsp)
                self.assertIn("\t\tfoaf:homepage <https://dravin.audio> ;\n", dsp)

    def test_release_curve_scale_points_are_in_the_parameters_range(self):
        self.mend_ok()
        block = parameter_block(self.read("dsp.ttl"), "ReleaseCurve")
        points = re.findall(r'rdfs:label "([^"]+)" ;\n\t\trdf:value (\S+) ;', block)
        self.assertEqual([(label, float(value)) for label, value in points],
                         [("Linear", 0.0), ("Natural", 1.0), ("Transparent", 2.0), ("Smooth", 3.0),
                          ("Pumping", 4.0)])
        default = float(re.search(r"lv2:default (\S+) ;", block).group(1))
        self.assertEqual(min(points, key=lambda point: abs(float(point[1]) - default))[0], "Transparent")
        self.assertIn("\tlv2:portProperty lv2:enumeration ;\n", block)

    def test_units_only_where_named(self):
        self.mend_ok()
        dsp = self.read("dsp.ttl")
        for parameter, unit in (("Threshold", "db"), ("TruePeak", "db"), ("ReleaseCurve", None)):
            with self.subTest(parameter):
                block = parameter_block(dsp, parameter)
                if unit is None:
                    self.assertNotIn("units:unit", block)
                else:
                    self.assertEqual(block.count(f"\tunits:unit units:{unit} ;\n"), 1)

    def test_read_only_parameters_stay_readable_but_not_writable(self):
        self.mend_ok()
        dsp = self.read("dsp.ttl")
        self.assertEqual(object_list(dsp, "patch:writable"), ["plug:Threshold", "plug:ReleaseCurve"])
        self.assertEqual(object_list(dsp, "patch:readable"),
                         ["plug:Threshold", "plug:ReleaseCurve", "plug:TruePeak"])

    def test_every_parameter_read_only_drops_the_writable_list(self):
        self.mend_ok(*STANDARD_OPTIONS, "--read-only", "Threshold", "--read-only", "ReleaseCurve")
        dsp = self.read("dsp.ttl")
        self.assertNotIn("patch:writable", dsp)
        self.assertEqual(len(object_list(dsp, "patch:readable")), 3)
        self.assertIn("\tpatch:readable\n", dsp)

    def test_blank_preset_left_out_named_preset_kept(self):
        self.mend_ok()
        manifest = self.read("manifest.ttl")
        self.assertNotIn(":preset1>", manifest)
        self.assertNotIn('rdfs:label ""', manifest)
        self.assertIn(':preset2>\n\ta pset:Preset ;\n', manifest)
        self.assertIn(f"<{URI}:UI>\n\ta ui:X11UI ;", manifest)

    def test_ui_extension_data_and_features(self):
        self.mend_ok()
        ui = self.read("ui.ttl")
        self.assertEqual(object_list(ui, "lv2:extensionData"), ["ui:idleInterface", "opts:interface", "ui:resize"])
        self.assertEqual(object_list(ui, "lv2:optionalFeature"), ["ui:resize", "opts:options"])
        self.assertEqual(object_list(ui, "lv2:requiredFeature"),
                         ["ui:idleInterface", "urid:map", "ui:parent", "<http://lv2plug.in/ns/ext/instance-access>"])

    def test_a_second_run_changes_nothing(self):
        self.mend_ok()
        first = {name: self.read(name) for name in ("dsp.ttl", "ui.ttl", "manifest.ttl")}
        self.mend_ok()
        self.assertEqual({name: self.read(name) for name in first}, first)

    def test_failures_leave_every_file_as_it_was(self):
        original = {name: self.read(name) for name in ("dsp.ttl", "ui.ttl", "manifest.ttl")}
        without_plugin = original["dsp.ttl"].replace(f"<{URI}>\n", "<https://example.org/other>\n")
        cases = [
            ("an unknown unit parameter", [*STANDARD_OPTIONS, "--unit", "Nothing=db"], None, "no such parameters"),
            ("an unknown read-only parameter", [*STANDARD_OPTIONS, "--read-only", "Nothing"], None,
             "no such parameters"),
            ("another plug-in's Turtle", STANDARD_OPTIONS, without_plugin, "does not describe"),
            ("a changed class line", STANDARD_OPTIONS, original["dsp.ttl"].replace("\ta lv2:Plugin ;", "\ta lv2:X ;"),
             "not described as"),
            ("no version", STANDARD_OPTIONS, original["dsp.ttl"].replace("\tlv2:microVersion 1 ;\n", ""),
             "microVersion"),
        ]
        for label, options, dsp, message in cases:
            with self.subTest(label):
                written = dict(original, **({"dsp.ttl": dsp} if dsp is not None else {}))
                for name, text in written.items():
                    (self.bundle / name).write_text(text, encoding="utf-8")
                result = self.mend(*options)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertEqual({name: self.read(name) for name in written}, written)

    def test_bad_arguments_are_refused(self):
        for label, replacement in (("class", ("lv2:LimiterPlugin", "Limiter")), ("version", ("2.2", "2")),
                                   ("unit", ("Threshold=db", "Threshold"))):
            with self.subTest(label):
                options = [replacement[1] if option == replacement[0] else option for option in STANDARD_OPTIONS]
                self.assertEqual(self.mend(*options).returncode, 2)

    def test_bundle_without_ui(self):
        (self.bundle / "ui.ttl").unlink()
        self.mend_ok()
        self.assertFalse((self.bundle / "ui.ttl").exists())


if __name__ == "__main__":
    unittest.main()
