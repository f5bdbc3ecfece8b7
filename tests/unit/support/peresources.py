#!/usr/bin/python3
"""Prints what pefile, a PE reader of its own, finds in a self-extractor's image
(peresources.py FILE [HEADER_OFFSET], the shipped stub's length, 22528 unless given):
    res TYPE NAME LANGUAGE SHA1      one line a resource
    icon WIDTH BITS [png]            one line an image of the icon group, in its order
    manifest WHAT VALUE              the manifest's level, dependency, dpiAware,
                                     dpiAwareness, activeCodePage, each read in its
                                     own namespace
    fixed FILEVERSION PRODUCTVERSION the version resource's fixed part
    string KEY=VALUE                 its strings (UTF-8)
    layout classic|grown OFFSET      where the header-offset slot puts the header
    fault WHAT                       each way the layout does not hold together
    checksum ok|wrong
"""
import hashlib
import struct
import sys
import xml.etree.ElementTree as ET

import pefile

CLASSIC = int(sys.argv[2]) if len(sys.argv) > 2 else 22528
NS = {"v1": "urn:schemas-microsoft-com:asm.v1", "v2": "urn:schemas-microsoft-com:asm.v2",
      "v3": "urn:schemas-microsoft-com:asm.v3",
      "s05": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
      "s16": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
      "s19": "http://schemas.microsoft.com/SMI/2019/WindowsSettings"}


def manifest(data):
    root = ET.fromstring(data)
    for e in root.iterfind(".//v2:requestedExecutionLevel", NS):
        print("manifest level", e.get("level"))
    for e in root.iterfind("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", NS):
        print("manifest dependency", e.get("name"), e.get("version"))
    settings = "v3:application/v3:windowsSettings/"
    for what, path in (("dpiAware", "s05:dpiAware"), ("dpiAwareness", "s16:dpiAwareness"),
                       ("activeCodePage", "s19:activeCodePage")):
        for e in root.iterfind(settings + path, NS):
            print("manifest", what, e.text)


def layout(pe, data):
    faults = []
    oh = pe.OPTIONAL_HEADER
    last = max(pe.sections, key=lambda s: s.VirtualAddress)
    slot = data.find(b"TvxH")
    at = struct.unpack_from("<I", data, slot + 4)[0] if slot >= 0 else 0
    print("layout", "classic" if at == CLASSIC else "grown", at)
    if data.count(b"TvxH", 0, at) != 1:
        faults.append("%d slots in the image" % data.count(b"TvxH", 0, at))
    if data[at:at + 3] != b"DID":
        faults.append("no header at the slot's offset")
    if last.PointerToRawData + last.SizeOfRawData != at:
        faults.append("the last section does not end where the header begins")
    if last.SizeOfRawData % oh.FileAlignment or last.Misc_VirtualSize > last.SizeOfRawData:
        faults.append("the last section's sizes")
    align = oh.SectionAlignment
    if oh.SizeOfImage != (last.VirtualAddress + last.Misc_VirtualSize + align - 1) // align * align:
        faults.append("SizeOfImage 0x%x" % oh.SizeOfImage)
    res = oh.DATA_DIRECTORY[2]
    if res.VirtualAddress + res.Size != last.VirtualAddress + last.Misc_VirtualSize:
        faults.append("the resource tree does not end the last section")
    for field, flag in (("SizeOfCode", 0x20), ("SizeOfInitializedData", 0x40)):
        if getattr(oh, field) != sum(s.SizeOfRawData for s in pe.sections if s.Characteristics & flag):
            faults.append(field)
    for w in pe.get_warnings():
        faults.append("pefile: " + w)
    for f in faults:
        print("fault", f)


data = open(sys.argv[1], "rb").read()
pe = pefile.PE(data=data)
for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for n in t.directory.entries:
        for lang in n.directory.entries:
            res = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
            print("res", t.id, n.name or n.id, lang.id, hashlib.sha1(res).hexdigest())
            if t.id == 24:
                manifest(res)
            if t.id == 14:
                images = [e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == 3][0].directory.entries
                for k in range(struct.unpack_from("<H", res, 4)[0]):
                    w, _, _, _, _, bits, _, ident = struct.unpack_from("<BBBBHHIH", res, 6 + 14 * k)
                    image = [e for e in images if e.id == ident][0].directory.entries[0].data.struct
                    png = pe.get_data(image.OffsetToData, 4) == b"\x89PNG"
                    print("icon %d %d%s" % (w or 256, bits, " png" if png else ""))
if hasattr(pe, "VS_FIXEDFILEINFO"):
    f = pe.VS_FIXEDFILEINFO[0]
    v = lambda ms, ls: "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    print("fixed", v(f.FileVersionMS, f.FileVersionLS), v(f.ProductVersionMS, f.ProductVersionLS))
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            for key, value in table.entries.items():
                print("string %s=%s" % (key.decode(), value.decode()))
layout(pe, data)
print("checksum", "ok" if pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum() else "wrong")
