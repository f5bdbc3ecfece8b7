// mksfx manifest: the execution level that the stub's application manifest
// requests (resources/sfx.manifest).
//
// The configuration header sits at the stub's length, so the stub copy must keep
// every byte in place: the manifest gives the level a slot of fixed width,
//   level="asInvoker"            />
// padded with spaces to the width of level="requireAdministrator" and followed
// by one more space, and a new level is written over the slot.
//
// The features are elements of their own, added at the manifest's end when the
// publisher asks for them (the resource tree is rewritten then anyway):
//   - visual styles: a dependency on Common Controls 6, which gives the dialogs'
//     controls the look of the running Windows (XP and later);
//   - DPI awareness: dpiAware true (Vista and later: the system DPI, read once)
//     and dpiAwareness PerMonitorV2 (Windows 10 1703 and later), then System,
//     which 1607 takes, since there dpiAwareness overrides dpiAware and a value
//     it does not know would leave the program unaware. The stub lays out
//     nothing in fixed pixels: its dialogs are in dialog units, its one own
//     placement measured on another button, and its centring in the screen's
//     pixels and the window's;
//   - activeCodePage UTF-8 (Windows 10 1903 and later): the ANSI calls, and so
//     every name the stub shows and creates, in UTF-8.
#include "manifest.h"

#include <cctype>
#include <cstring>

#include "errors.h"

namespace mksfx {

namespace {

const char kElement[] = "<requestedExecutionLevel ";
const char kAttribute[] = "level=\"";
constexpr size_t kSlotWidth = sizeof "level=\"requireAdministrator\"" - 1;

struct Level {
    const char *option, *value;
};
const Level kLevels[] = {
    {"invoker", "asInvoker"},
    {"highest", "highestAvailable"},
    {"admin", "requireAdministrator"},
};

const char kVisualStyles[] =
    "<dependency><dependentAssembly><assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" "
    "version=\"6.0.0.0\" processorArchitecture=\"x86\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>"
    "</dependentAssembly></dependency>";
const char kSettingsOpen[] = "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>";
const char kSettingsClose[] = "</windowsSettings></application>";
const char kDpiAware[] =
    "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>"
    "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, System</dpiAwareness>";
const char kUtf8CodePage[] =
    "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>";
const char kEnd[] = "</assembly>";

// The text of the first element `name` ("<name ...>text<"); "" when there is none.
std::string ElementText(const std::string &xml, const std::string &name) {
    size_t at = xml.find("<" + name + " "), open = at == std::string::npos ? at : xml.find('>', at);
    if (open == std::string::npos || xml[open - 1] == '/') return std::string();
    return xml.substr(open + 1, xml.find('<', open) - open - 1);
}

}  // namespace

std::string AddManifestFeatures(const std::string &manifest, const ManifestFeatures &f) {
    size_t end = manifest.rfind(kEnd);
    if (end == std::string::npos) Fail("the stub's manifest has no </assembly> (a stub of another build?)");
    std::string added = f.visualStyles ? kVisualStyles : "";
    if (f.dpiAware || f.utf8)
        added += std::string(kSettingsOpen) + (f.dpiAware ? kDpiAware : "") + (f.utf8 ? kUtf8CodePage : "") +
                 kSettingsClose;
    return manifest.substr(0, end) + added + manifest.substr(end);
}

std::string DescribeManifestFeatures(const std::string &manifest) {
    std::vector<std::string> parts;
    if (manifest.find("\"Microsoft.Windows.Common-Controls\" version=\"6.") != std::string::npos)
        parts.push_back("visual styles (Common Controls 6)");
    std::string aware = ElementText(manifest, "dpiAware"), awareness = ElementText(manifest, "dpiAwareness");
    if (!aware.empty() || !awareness.empty())
        parts.push_back("DPI aware (dpiAware " + (aware.empty() ? "-" : aware) + ", dpiAwareness " +
                        (awareness.empty() ? "-" : awareness) + ")");
    std::string codePage = ElementText(manifest, "activeCodePage");
    if (!codePage.empty()) parts.push_back("active code page " + codePage);
    std::string text;
    for (const std::string &p : parts) text += (text.empty() ? "" : ", ") + p;
    return text.empty() ? "none added (no visual styles, DPI unaware, the ANSI code page)" : text;
}

const char *ExecutionLevel(const std::string &elevation) {
    for (const Level &l : kLevels)
        if (elevation == l.option) return l.value;
    return nullptr;
}

size_t FindLevelSlot(const uint8_t *data, size_t size) {
    const size_t elementLength = sizeof kElement - 1, attributeLength = sizeof kAttribute - 1;
    for (size_t i = 0; i + elementLength + kSlotWidth + 1 <= size; ++i) {
        if (std::memcmp(data + i, kElement, elementLength) != 0) continue;
        const uint8_t *slot = data + i + elementLength;
        if (std::memcmp(slot, kAttribute, attributeLength) != 0) continue;
        // The value, its closing quote, spaces to the slot's end, one more space.
        size_t k = attributeLength;
        while (k < kSlotWidth && std::isalpha(slot[k])) ++k;
        if (k == attributeLength || k == kSlotWidth || slot[k] != '"') continue;
        while (++k < kSlotWidth && slot[k] == ' ') {
        }
        if (k == kSlotWidth && slot[k] == ' ') return i + elementLength;
    }
    return std::string::npos;
}

std::string ManifestLevel(const uint8_t *data, size_t size) {
    size_t at = FindLevelSlot(data, size);
    if (at == std::string::npos) return std::string();
    std::string value(reinterpret_cast<const char *>(data + at + sizeof kAttribute - 1), kSlotWidth);
    return value.substr(0, value.find('"'));
}

void SetManifestLevel(std::vector<uint8_t> &stub, const std::string &elevation) {
    const char *level = ExecutionLevel(elevation);
    size_t at = FindLevelSlot(stub.data(), stub.size());
    if (at == std::string::npos)
        Fail("--elevation: the stub's manifest has no execution-level slot (a stub of another build?)");
    std::string slot = std::string(kAttribute) + level + "\"";
    slot.resize(kSlotWidth, ' ');
    std::memcpy(stub.data() + at, slot.data(), kSlotWidth);
}

}  // namespace mksfx
