#!/usr/bin/env python3
"""Fails when a Windows executable imports a function or library that Windows 7 SP1 lacks.

Usage: windows_imports_test.py PROGRAM.exe...

Reads each program's import table with the MinGW toolchain's objdump. The list holds what a
toolchain or a library tends to pull in from later versions; a function that Windows 7 has only
once updated (SetDefaultDllDirectories) is called through GetProcAddress, never imported.
"""
import re
import subprocess
import sys

# Function -> the first Windows version that has it.
LATER = {
    "GetSystemTimePreciseAsFileTime": "8",
    "SetThreadDescription": "10 1607",
    "GetThreadDescription": "10 1607",
    "CreateFile2": "8",
    "CopyFile2": "8",
    "WaitOnAddress": "8",
    "WakeByAddressSingle": "8",
    "WakeByAddressAll": "8",
    "GetCurrentThreadStackLimits": "8",
    "PrefetchVirtualMemory": "8",
    "SetThreadInformation": "8",
    "GetThreadInformation": "8",
    "SetProcessMitigationPolicy": "8",
    "GetProcessMitigationPolicy": "8",
    "GetOverlappedResultEx": "8",
    "InitializeSynchronizationBarrier": "8",
    "EnterSynchronizationBarrier": "8",
    "CreateFileMappingFromApp": "8",
    "MapViewOfFileFromApp": "8",
    "VirtualAlloc2": "10 1803",
    "MapViewOfFile3": "10 1803",
    "DiscardVirtualMemory": "8.1",
    "OfferVirtualMemory": "8.1",
    "GetFirmwareType": "8",
    "GetCurrentPackageFullName": "8",
    "GetPackageFamilyName": "8",
    "CompareObjectHandles": "10",
    "SetDefaultDllDirectories": "7 with KB2533623 only",
    "AddDllDirectory": "7 with KB2533623 only",
    "RemoveDllDirectory": "7 with KB2533623 only",
}
# What the loader may load at start, before the programs limit the search to System32: the
# KnownDLLs of Windows 7 SP1, which come from System32 whatever the folder holds, and the common
# controls, which the manifest takes from the system's side-by-side store. Any other library
# (secur32, crypt32, bcrypt) is delay-loaded, so that a DLL of its name beside the exe is never
# loaded.
AT_START = {"kernel32.dll", "advapi32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll",
            "shell32.dll", "shlwapi.dll", "ws2_32.dll", "user32.dll", "gdi32.dll",
            "comdlg32.dll", "comctl32.dll"}
# Libraries that Windows 7 SP1 does not have as installed.
LATER_LIBRARIES = re.compile(r"^(ucrtbase\.dll|api-ms-win-.*|ext-ms-win-.*|vcruntime.*)$", re.I)


def imports(program):
    """(library, function) for every import by name of `program`."""
    text = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", program], check=True,
                          capture_output=True, text=True).stdout
    library = None
    result = []
    for line in text.splitlines():
        named = re.match(r"^\s*DLL Name: (\S+)", line)
        if named:
            library = named.group(1)
            continue
        entry = re.match(r"^\s+[0-9a-fA-F]+\s+[0-9a-fA-F]+\s+(\w+)$", line) or \
            re.match(r"^\s+[0-9a-fA-F]+\s+(\w+)$", line)
        if library and entry:
            result.append((library, entry.group(1)))
    return result


def main():
    failures = []
    for program in sys.argv[1:]:
        found = imports(program)
        if not found:
            failures.append(f"{program}: no import read (objdump's format?)")
        if not any(name == "CreateFileW" for _, name in found):
            failures.append(f"{program}: CreateFileW not among its imports (objdump's format?)")
        for library, name in found:
            if name in LATER:
                failures.append(f"{program}: {library}!{name} (Windows {LATER[name]})")
            if library.lower() not in AT_START:
                failures.append(f"{program}: {library}!{name} loaded at start from wherever "
                                "the search finds it (delay-load it)")
            if LATER_LIBRARIES.match(library):
                failures.append(f"{program}: {library}!{name} (a library Windows 7 lacks)")
        print(f"{program}: {len(found)} imports from "
              f"{len({library for library, _ in found})} libraries")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
