#!/usr/bin/env python3
"""What Windows shows of the zip's program, read from the zip itself.

    zip_test.py ZIP VERSION

Explorer's icon, Properties' version, the manifest's DPI awareness and
supported systems, a stripped program, and licences that Notepad shows:
every failure is listed, and any fails the test. Needs Debian's
python3-pefile.
"""
import re
import struct
import sys
import zipfile

import pefile

MAX_PROGRAM_BYTES = 3.5 * 1024 * 1024
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def resources(pe, kind):
    """The data of every resource of that type."""
    found = []
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != kind:
            continue
        for name in entry.directory.entries:
            for language in name.directory.entries:
                rva, size = language.data.struct.OffsetToData, language.data.struct.Size
                found.append(pe.get_data(rva, size))
    return found


def icon_sizes(group):
    """The pixel sizes in an icon group (GRPICONDIR): 0 there means 256."""
    _, _, count = struct.unpack_from("<HHH", group)
    return sorted((group[6 + 14 * i] or 256) for i in range(count))


def version_strings(pe):
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            if block.Key == b"StringFileInfo":
                for table in block.StringTable:
                    strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return strings


def check(zip_path, version):
    problems = []
    with zipfile.ZipFile(zip_path) as archive:
        names = archive.namelist()
        folder = f"event-loop-{version}-windows-x64/"
        program = archive.read(folder + "event-loop.exe")

        if len(program) > MAX_PROGRAM_BYTES:
            problems.append(f"event-loop.exe is {len(program)} bytes, more than 3.5 MB")
        pe = pefile.PE(data=program)
        debug = [s.Name.rstrip(b"\0").decode() for s in pe.sections if s.Name.startswith(b".debug")]
        if debug:
            problems.append(f"event-loop.exe carries debugging sections: {debug}")

        groups = resources(pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"])
        sizes = icon_sizes(groups[0]) if groups else []
        if not (16 in sizes and 32 in sizes and any(size >= 48 for size in sizes)):
            problems.append(f"icon sizes {sizes}: wanted 16, 32 and 48 or more")

        strings = version_strings(pe)
        wanted = {"ProductName": "Event Loop", "FileVersion": version, "ProductVersion": version,
                  "OriginalFilename": "event-loop.exe"}
        for key, value in wanted.items():
            if strings.get(key) != value:
                problems.append(f"version string {key} is {strings.get(key)!r}, not {value!r}")
        for key in ("FileDescription", "LegalCopyright"):
            if not strings.get(key):
                problems.append(f"no version string {key}")
        fixed = getattr(pe, "VS_FIXEDFILEINFO", [None])[0]
        numbers = ".".join(str(n) for n in (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                                           fixed.FileVersionLS >> 16)) if fixed else None
        if numbers != version:
            problems.append(f"the fixed file version is {numbers}, not {version}")

        manifests = resources(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"])
        manifest = manifests[0].decode("utf-8", "replace") if manifests else ""
        if not re.search(r"<dpiAwareness[^>]*>\s*PerMonitorV2", manifest):
            problems.append("the manifest declares no per-monitor (V2) DPI awareness")
        if not re.search(r"<dpiAware[^>]*>\s*true", manifest):
            problems.append("the manifest has no dpiAware fallback")
        if WINDOWS_10_AND_11 not in manifest:
            problems.append("the manifest does not name Windows 10 and 11 among its supportedOS")

        texts = [n for n in names if n.endswith(".txt")]
        if not any(n.startswith(folder + "licences/") for n in texts):
            problems.append("no licences in the zip")
        for name in texts:
            text = archive.read(name)
            if re.search(rb"(?<!\r)\n", text):
                problems.append(f"{name} has lines that end without CR LF")
        # The libraries README.txt says the program contains are those whose
        # licences come with it, which are those linked in.
        readme = archive.read(folder + "README.txt").decode("utf-8")
        named = set(re.findall(r"\b(SDL2\w*|lib[a-z]+-[a-z]+)\b",
                               readme[readme.find("Licences"):]))
        licences = {n[len(folder + "licences/"):-len(".txt")] for n in texts
                    if n.startswith(folder + "licences/")}
        for library in sorted(named - licences):
            problems.append(f"README.txt says it contains {library}, whose licence is not there")
        ijg = archive.read(folder + "licences/libjpeg-turbo.txt").decode("utf-8")
        for words in ("Independent JPEG Group", "In legalese", "NO WARRANTY",
                      "NO LIABILITY for damages"):
            if words not in ijg:
                problems.append(f"licences/libjpeg-turbo.txt lacks the IJG's terms ({words!r})")
    return problems


def main():
    problems = check(sys.argv[1], sys.argv[2])
    for problem in problems:
        print(f"zip_test: {problem}")
    if problems:
        sys.exit(1)
    print("zip_test: the zip has all it should")


if __name__ == "__main__":
    main()
