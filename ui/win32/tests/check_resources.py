#!/usr/bin/env python3
"""Checks hailstone.exe as it ships: a 32-bit Windows GUI program whose
resources hold the main icon and the version resource with the stated
values, and no application manifest.

    check_resources.py HAILSTONE_EXE EXPECTED_VERSION

Prints what it found and exits with 1 when anything differs."""

import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
TYPE_NAMES = {RT_ICON: "ICON", RT_GROUP_ICON: "GROUP_ICON", RT_VERSION: "VERSION",
              RT_MANIFEST: "MANIFEST", 2: "BITMAP", 4: "MENU", 5: "DIALOG", 6: "STRING",
              10: "RCDATA"}
EMPTY_STRINGS = ["Comments", "InternalName", "LegalCopyright", "LegalTrademarks",
                 "OriginalFilename", "ProductName"]
FILLED_STRINGS = ["CompanyName", "FileDescription"]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (self.machine, sections, _, _, _, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        self.resource_rva = struct.unpack_from("<I", data, optional + 96 + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, vaddr, rawsize, rawptr = struct.unpack_from("<8sIIII", data,
                                                                     table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode(), vaddr, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for _, vaddr, size, rawptr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + rawptr
        raise ValueError("address %#x lies in no section" % rva)

    def resources(self):
        """{(type, name, language): bytes}, names as ints or strings."""
        found = {}
        if not self.resource_rva:
            return found
        base = self.offset(self.resource_rva)

        def entries(directory):
            named, ids = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                if name & 0x80000000:
                    at = base + (name & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, at)[0]
                    name = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                yield name, target

        for rtype, types in entries(0):
            for name, names in entries(types & 0x7FFFFFFF):
                for lang, leaf in entries(names & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    at = self.offset(rva)
                    found[(rtype, name, lang)] = self.data[at:at + size]
        return found


def version_blocks(data, at=0, end=None):
    """Yields (key, value bytes, type, children) of the version blocks in data[at:end]."""
    end = len(data) if end is None else end
    while at + 6 <= end:
        length, value_length, vtype = struct.unpack_from("<HHH", data, at)
        if length == 0:
            break
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if vtype == 1 else value_length
        value = data[value_at:value_at + value_size]
        children_at = (value_at + value_size + 3) & ~3
        yield key, value, vtype, (children_at, at + length)
        at = (at + length + 3) & ~3


def main():
    exe, expected = sys.argv[1], sys.argv[2]
    with open(exe, "rb") as f:
        pe = Pe(f.read())
    expected_parts = [int(p) for p in (expected.split(".") + ["0"] * 4)[:4]]
    expected_text = ".".join(str(p) for p in expected_parts)

    kind = "PE32" if pe.magic == 0x10B else "PE32+"
    subsystem = {2: "GUI", 3: "console"}.get(pe.subsystem, str(pe.subsystem))
    machine = {0x14C: "Intel 80386", 0x8664: "x86-64"}.get(pe.machine, hex(pe.machine))
    print("file: %s %s executable for %s" % (kind, subsystem, machine))
    check(pe.magic == 0x10B and pe.machine == 0x14C and pe.subsystem == 2,
          "a PE32 GUI executable for Intel 80386")

    resources = pe.resources()
    print("resources:")
    for (rtype, name, lang), blob in sorted(resources.items(), key=lambda r: (r[0][0], str(r[0][1]))):
        print("  %-10s %-9s language %04x, %d bytes" % (TYPE_NAMES.get(rtype, rtype), name, lang,
                                                       len(blob)))
    check(not any(r[0] == RT_MANIFEST for r in resources), "no application manifest")
    print("  manifest: %s" % ("none" if not any(r[0] == RT_MANIFEST for r in resources)
                              else "PRESENT"))

    groups = {k: v for k, v in resources.items() if k[0] == RT_GROUP_ICON}
    check([k[1] for k in groups] == ["MAINICON"], "one icon group, named MAINICON")
    for (_, name, _), blob in groups.items():
        _, _, count = struct.unpack_from("<HHH", blob, 0)
        print("%s: %d image(s)" % (name, count))
        check(count == 1, "MAINICON holds one image")
        for i in range(count):
            w, h, colours, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", blob,
                                                                             6 + 14 * i)
            image = [v for k, v in resources.items() if k[0] == RT_ICON and k[1] == icon_id]
            header = struct.unpack_from("<IiiHH", image[0], 0) if image else None
            bpp = header[4] if header else 0
            print("  %dx%d, %d colours, %d bits per pixel" % (w or 256, h or 256, colours, bpp))
            check(w == 32 and h == 32 and colours == 16 and bpp == 4 and header and
                  header[1] == 32 and header[2] == 64, "the icon is 32x32 in 16 colours")

    versions = [v for k, v in resources.items() if k[0] == RT_VERSION]
    check(len(versions) == 1, "one version resource")
    if not versions:
        return
    data = versions[0]
    root = next(version_blocks(data))
    key, fixed, _, (children, end) = root
    check(key == "VS_VERSION_INFO", "the version resource's root is VS_VERSION_INFO")
    (signature, _, file_ms, file_ls, product_ms, product_ls, mask, flags, os_, ftype,
     subtype, _, _) = struct.unpack_from("<13I", fixed, 0)
    check(signature == 0xFEEF04BD, "the fixed part's signature")

    def parts(ms, ls):
        return [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]

    def dotted(ms, ls):
        return ".".join(str(p) for p in parts(ms, ls))

    print("version:")
    print("  FILEVERSION %s, PRODUCTVERSION %s" % (dotted(file_ms, file_ls),
                                                  dotted(product_ms, product_ls)))
    check(parts(file_ms, file_ls) == expected_parts, "FILEVERSION %s" % expected_text)
    check(parts(product_ms, product_ls) == expected_parts, "PRODUCTVERSION %s" % expected_text)
    flag_names = [n for bit, n in [(1, "VS_FF_DEBUG"), (2, "VS_FF_PRERELEASE"), (4, "VS_FF_PATCHED"),
                                   (8, "VS_FF_PRIVATEBUILD"), (0x20, "VS_FF_SPECIALBUILD")]
                  if flags & mask & bit]
    print("  FILEFLAGS %s, FILEOS %#x%s, FILETYPE %#x%s" % (
        " | ".join(flag_names) or "0", os_, " (VOS__WINDOWS32)" if os_ == 4 else "",
        ftype, " (VFT_APP)" if ftype == 1 else ""))
    check(flags & mask == 2, "the pre-release flag alone")
    check(os_ == 4, "FILEOS VOS__WINDOWS32")
    check(ftype == 1 and subtype == 0, "FILETYPE VFT_APP")

    tables = {}
    translations = []
    for key, _, _, (at, block_end) in version_blocks(data, children, end):
        if key == "StringFileInfo":
            for table, _, _, (sat, send) in version_blocks(data, at, block_end):
                tables[table] = {k: v.decode("utf-16-le").rstrip("\0")
                                 for k, v, _, _ in version_blocks(data, sat, send)}
        elif key == "VarFileInfo":
            for var, value, _, _ in version_blocks(data, at, block_end):
                if var == "Translation":
                    translations += [struct.unpack_from("<HH", value, i)
                                     for i in range(0, len(value) - 3, 4)]
    check(list(tables) == ["040904E4"], "one string table, 040904E4")
    for table, strings in tables.items():
        print("  StringFileInfo %s:" % table)
        for k, v in strings.items():
            print("    %-17s \"%s\"" % (k, v))
        expected_keys = sorted(FILLED_STRINGS + EMPTY_STRINGS + ["FileVersion", "ProductVersion"])
        check(sorted(strings) == expected_keys, "the string table holds exactly the standard strings")
        for k in FILLED_STRINGS:
            check(bool(strings.get(k)), "%s is filled" % k)
        for k in EMPTY_STRINGS:
            check(k in strings and strings[k] == "", "%s is present and empty" % k)
        check(strings.get("FileVersion") == expected_text, "FileVersion \"%s\"" % expected_text)
        check(strings.get("ProductVersion") == expected_text,
              "ProductVersion \"%s\"" % expected_text)
    print("  VarFileInfo Translation: %s" % ", ".join("%04x %d" % t for t in translations))
    check(translations == [(0x0409, 1252)], "the translation 0409, 1252")


if __name__ == "__main__":
    main()
    for f in failures:
        print("FAILED: %s" % f)
    print("resources: %s" % ("all checks passed" if not failures else "%d checks failed" %
                                                                      len(failures)))
    sys.exit(1 if failures else 0)
