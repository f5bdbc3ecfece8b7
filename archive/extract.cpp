// The archive walker and the two passes over it, listing and extraction.
//
// Owns: localHeader, outputHandle, currentPassword and the walk's own state (the
// local-header signature value, the position of the next record). Writes
// besides: recordPosition (through SeekArchive), remainingCompressed, entryCrc
// (through archive/entryio), extractDir (its trailing backslash removed), the
// file list's items. Called by the main dialog: a listing pass when it opens,
// an extraction pass on Start; asks the main dialog's module what the user
// wants through archive/ask.h.
//
// The ZIP data is read strictly front to back by its local headers, starting at
// archiveStart; the central directory is never read. Every length in a header
// is distrusted: names are bounded by the name buffer, positions by 2 GiB, and
// every step of the walk moves forward, so a damaged archive ends the walk
// instead of looping or writing out of bounds.
//
// The file reads in the order of a pass: the walker (one step: the next entry's
// header and name, or the end), the steps of one entry's extraction, the two
// passes, and ExtractEntries, which starts the pass its caller asks for.
#include "archive/extract.h"

#include "app/SFXgbls.h"
#include "app/SFXstrings.h"
#include "app/message.h"
#include "archive/SFXmisc.h"
#include "archive/ask.h"
#include "archive/entryio.h"
#include "archive/zipformat.h"
#include "codec/SFXinflt.h"
#include "codec/crypt.h"
#include "platform/memory.h"
#include "platform/opaque.h"

LocalHeader localHeader;
HANDLE outputHandle = 0;
char currentPassword[PASSWORD_BUFFER_SIZE];

// ==== the walker ================================================================

// The local-header signature, "PK" 03 04. The stub's image must not hold those
// four bytes anywhere (a ZIP reader scanning the self-extractor would take them
// for a record), so the value is completed when a pass starts: the image only
// holds 00 4B 03 04, passed through OpaqueValue so that the compiler cannot
// fold the completed value back into the code. A data descriptor's signature,
// "PK" 07 08, is this value plus 0x04040000 and is never spelled out either.
static DWORD localSignature = 0;
#define DESCRIPTOR_DISTANCE 0x04040000u
// Some writers put 00 00 00 50 where the signature belongs; read as a header too.
#define ALTERNATE_SIGNATURE 0x50000000u
// Where the record after the current entry begins; archiveStart when a pass starts.
static DWORD nextRecord = 0;
// Where the current entry's data begins.
static DWORD entryData = 0;

// A path buffer holds extractDir, "\" and the longest name, with the NUL.
#define PATH_BUFFER_SIZE (TEXT_BUFFER_SIZE + 1 + MAX_ENTRY_NAME + 1)

// Positions are signed 32-bit: the own file stays below 2 GiB.
#define LAST_POSITION 0x7FFFFFFFu

DWORD ReadLocalHeader(BYTE *record) {
    for (;;) {
        DWORD got = 0;
        localHeader.signature = 0;
        ReadFile(archiveHandle, record, LOCAL_RECORD_READ, &got, 0);
        // A header cut short by the end of the file ends the walk: the fields
        // after the bytes read would be those of the previous entry.
        if (got < LOCAL_HEADER_SIZE || got > LOCAL_RECORD_READ) break;
        for (int i = 0; i < LOCAL_HEADER_SIZE; i++) ((BYTE *)&localHeader)[i] = record[i];
        DWORD signature = localHeader.signature;
        if (signature == localSignature || signature == ALTERNATE_SIGNATURE) {
            // The countdown covers the data proper, after the encryption header
            // of an encrypted entry, which the password phase reads by itself.
            // Worked out unsigned: a size of 2 GiB or more must not overflow
            // here (the walker refuses it afterwards).
            DWORD size = localHeader.compressedSize;
            if (localHeader.flags & ZIP_FLAG_ENCRYPTED) size -= ENCRYPTION_HEADER_SIZE;
            remainingCompressed = (LONG)size;
            return got;
        }
        if (signature - localSignature != DESCRIPTOR_DISTANCE) break;
        // A data descriptor: skip it, values unused (the local header must hold
        // the real CRC and size). Any number in a row is skipped.
        DWORD next = (DWORD)recordPosition + DESCRIPTOR_SIZE;
        if (next > LAST_POSITION || SeekArchive((LONG)next, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            break;
    }
    remainingCompressed = 0;
    return 0;
}

// What one step of the walk found.
enum WalkStep {
    WALK_ENTRY,  // an entry: its header and name read, the file at its data
    WALK_END,    // no further entry: the pass's closing step follows
    WALK_ABORT,  // "Invalid filename." shown: the pass ends at once, returning false
};

// Starts a pass at the first record. False, after "Error reading archive.",
// when the own file cannot be positioned there.
static bool StartWalk() {
    localSignature = OpaqueValue(0x04034B00) | 0x50;  // completes "PK" 03 04, see above
    nextRecord = (DWORD)archiveStart;
    if (SeekArchive(archiveStart, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        ShowError(STR_ERROR_READING, STR_ERROR_CAPTION);
        return false;
    }
    return true;
}

// The walker step: goes to the record after the current entry and reads the
// next entry's header, and its name into `name` (MAX_ENTRY_NAME + 1 bytes,
// used up to its first NUL, with LOCAL_HEADER_SIZE bytes before it: header and
// name come in one read, the name straight to its place). The entry's data
// begins at entryData; the file is left wherever the read ended.
static WalkStep NextEntry(char *name) {
    DWORD got = 0;
    if (SeekArchive((LONG)nextRecord, FILE_BEGIN) != INVALID_SET_FILE_POINTER)
        got = ReadLocalHeader((BYTE *)name - LOCAL_HEADER_SIZE);
    if (!got) return WALK_END;
    DWORD position = (DWORD)recordPosition;
    DWORD nameLength = localHeader.nameLength;
    DWORD dataStart = position + LOCAL_HEADER_SIZE + nameLength + localHeader.extraLength;
    // The next record lies after the data; a size that would take the walk
    // past 2 GiB (or, read as signed, backwards) ends it.
    if (position > LAST_POSITION || dataStart > LAST_POSITION ||
        localHeader.compressedSize > LAST_POSITION - dataStart)
        return WALK_END;
    entryData = dataStart;
    nextRecord = dataStart + localHeader.compressedSize;

    if (nameLength > MAX_ENTRY_NAME) {
        ShowError(STR_INVALID_FILENAME, STR_ERROR_CAPTION);
        return WALK_ABORT;
    }
    if (got - LOCAL_HEADER_SIZE < nameLength) return WALK_END;  // the file ends inside the name
    name[nameLength] = 0;
    if (name[0] == 0) {
        ShowError(STR_INVALID_FILENAME, STR_ERROR_CAPTION);
        return WALK_ABORT;
    }
    return WALK_ENTRY;
}

// ==== one entry of the extraction pass ============================================

#define COPY_CHUNK 32768
// The most an entry's output takes in one write: the stored copy's chunk, the
// decoder's window.
#define OUTPUT_BLOCK 32768
// Length of STR_TEMP_SUFFIX, which names an existing file's replacement.
#define TEMP_SUFFIX_LENGTH 4
// Milliseconds between two looks at the message queue during a pass.
#define PUMP_INTERVAL 25
static DWORD lastPump = 0;

// What became of an entry of the extraction pass, and what the walk does next.
enum EntryOutcome {
    NEXT_ENTRY,     // the entry stays selected; on with the next one
    STOP_WALK,      // the walk stops: the pass's closing step follows
    END_PASS,       // the pass ends at once, returning false
    ENTRY_WRITTEN,  // the data phase wrote the entry and its CRC matched
    ENTRY_DONE,     // the entry is done: its file or directory is in place, or kept
    ENTRY_REFUSED,  // "Cannot open file .." with the path; the entry stays selected
};

// Password phase: true when the entry needs no password, or when the held
// password or one of three typed ones passes the entry's check. Leaves the
// archive at the entry's compressed data and the keys ready for it.
// Out of line, as WriteEntry: inlined into the pass, the two cost the stub
// some 100 bytes more.
__attribute__((noinline)) static bool PasswordPhase() {
    if (!(localHeader.flags & ZIP_FLAG_ENCRYPTED)) return true;
    // Bytes 0-11: work area; bytes 12-23: the header as read, so every attempt
    // decrypts from the original bytes.
    BYTE *header = (BYTE *)MemAlloc(2 * ENCRYPTION_HEADER_SIZE);
    if (!header) return false;  // absorbed: the phase counts as failed
    DWORD got = 0;
    ReadFile(archiveHandle, header, ENCRYPTION_HEADER_SIZE, &got, 0);
    for (int i = 0; i < ENCRYPTION_HEADER_SIZE; i++) {
        if ((DWORD)i >= got) header[i] = 0;
        header[ENCRYPTION_HEADER_SIZE + i] = header[i];
    }
    // Try 0 is the held password, when there is one; tries 1 to 3 are typed.
    bool proceed = false;
    for (int tries = currentPassword[0] ? 0 : 1; !proceed && tries <= 3; tries++) {
        if (tries) AskPassword(currentPassword);
        proceed = CheckEncryptionHeader(header, ENCRYPTION_HEADER_SIZE, localHeader.flags,
                                        localHeader.crc32, localHeader.modTime, currentPassword);
    }
    MemFree(header);
    return proceed;
}

// True when a name component [name, end) is one that Windows takes for a
// device in any folder (archive/namerules.h: the names, "#" for a device digit,
// and the digits beyond 0-9), in any case, alone or followed by an extension,
// spaces or dots ("nul.txt", "Com1.log", "con ."). No file of that name can be
// made: opening it opens the device, which also answers the existence test.
static bool IsDeviceName(const char *name, const char *end) {
    // The part before the first dot without its trailing spaces; a longer part
    // is cut, which can only refuse more.
    char base[9];
    int n = 0;
    while (name < end && *name != '.' && n < 8) base[n++] = *name++;
    while (n && base[n - 1] == ' ') n--;
    base[n] = 0;
    // The device digit: 0-9 and the superscripts, one byte in the ANSI code
    // page, two in UTF-8 (there the lead byte and any second byte make one
    // digit, which can only refuse more). B2 and B3 differ in their last bit.
    BYTE digit = (BYTE)base[3];
    if (n == 5 && digit == NAME_SUPERSCRIPT_UTF8_LEAD) {
        digit = (BYTE)base[4];
        base[n = 4] = 0;
    }
    if (n == 4 && ((BYTE)(digit - '0') <= 9 || digit == NAME_SUPERSCRIPT_DIGITS[0] ||
                   (digit | 1) == NAME_SUPERSCRIPT_DIGITS[2]))
        base[3] = '#';
    for (const char *device = STR_DEVICE_NAMES; *device; device += TextLength(device) + 1)
        if (TextEqual(base, device, true)) return true;
    return false;
}

// True when an entry name stays below the destination and names one file.
// Refused: a leading separator (absolute or UNC path), any ":" (a drive letter
// or an alternate data stream), any component made of dots and spaces that
// holds two dots or more: "..", and the forms like "..." or ".. " that Windows
// trims to it; a device name; and the characters no Windows file name holds
// (*, ?, <, >, ", | and bytes below 0x20): the existence test takes several of
// them for a pattern matching other files, so that the entry would pass for
// kept without ever being written.
static bool NameStaysInside(const char *name) {
    if (*name == '\\' || *name == '/') return false;
    int dots = 0;
    bool onlyDots = true;
    for (const char *component = name;; name++) {
        char c = *name;
        if (c == 0 || c == '\\' || c == '/') {
            if ((onlyDots && dots >= 2) || IsDeviceName(component, name)) return false;
            if (c == 0) return true;
            dots = 0;
            onlyDots = true;
            component = name + 1;
        } else if ((BYTE)c < 0x20 || FindFirstChar(STR_BAD_NAME_CHARS, c) >= 0) {
            return false;
        } else if (c == '.') {
            dots++;
        } else if (c != ' ') {
            onlyDots = false;
        }
    }
}

// The destination path of an entry, a pure function of extractDir and the
// name: `path` (PATH_BUFFER_SIZE bytes) receives extractDir without its
// trailing backslash, "\" and the name, with "/" turned into "\" (a directory
// entry ending in "\" keeps any "/" it holds). That form is checked, created
// and shown. Returns the name's last character, which tells a directory entry
// ("/" or "\"), or 0 for a name that would leave the destination, a file name
// the system would trim (its last dot or space: it would write another file
// than it names, or name the folder it is in), and a path longer than the
// platform's paths.
static char EntryPath(const char *name, char *path) {
    StripBackslash(extractDir);
    char *entryPart = StringFromBuffer(path, extractDir, MAX_PATH);
    *entryPart++ = '\\';
    int length = (int)(StringFromBuffer(entryPart, name, MAX_ENTRY_NAME) - path);
    char last = name[TextLength(name) - 1];
    if (last != '\\') SlashesToBackslashes(path);
    bool inside = length < MAX_PATH && NameStaysInside(entryPart) && last != '.' && last != ' ';
    return inside ? last : 0;
}

// The one test of what GetFileAttributesA answered: a directory is there.
static bool IsDirectory(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Every output file is created new: a name the existence test did not find as a
// plain file may still be taken, by a link whose target is missing (outside the
// destination, perhaps), and what is there is never opened and written through.
static HANDLE CreateNewFile(const char *file) {
    return CreateFileA(file, GENERIC_WRITE, FILE_SHARE_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
}

// Directories, for a path that does not exist yet: its directory and every
// missing parent (`dir` has PATH_BUFFER_SIZE bytes). False, after "Error in
// directory ..", when the directory is still missing: the walk stops.
static bool MakeDirectories(const char *path, char *dir) {
    DirectoryPart(path, dir);
    CreateDirectoryTree(dir);
    if (PathExists(dir)) return true;
    ShowError(dir, STR_ERROR_IN_DIRECTORY);
    return false;
}

// What the target step found at an entry's path.
enum TargetState {
    TARGET_CREATED,  // a new file made at the path itself: `handle`
    TARGET_EXISTS,   // a file is there: `attributes` are its own
    TARGET_MISSING,  // nothing there; its folder may be missing too
    TARGET_REFUSED,  // a directory is there: no file can be written
};
struct Target {
    TargetState state;
    DWORD attributes;
    HANDLE handle;
};

// The target step: what holds the entry's path. A directory entry is looked
// for by the existence test alone, and only when its name ends in "\" (a path
// ending in "/" reads as absent to that test). A file entry is made at once
// when `direct` (which costs no existence test at all in the usual case);
// otherwise, or when that fails, the attributes tell what holds the name.
static Target OpenTarget(const char *path, char last, bool direct) {
    Target target = {TARGET_MISSING, 0, INVALID_HANDLE_VALUE};
    if (last == '/' || last == '\\') {
        if (last == '\\' && PathExists(path)) target.state = TARGET_EXISTS;
        return target;
    }
    if (direct && (target.handle = CreateNewFile(path)) != INVALID_HANDLE_VALUE) {
        target.state = TARGET_CREATED;
        return target;
    }
    DWORD attributes = GetFileAttributesA(path);
    target.attributes = attributes;
    if (attributes != INVALID_FILE_ATTRIBUTES)
        target.state = IsDirectory(attributes) ? TARGET_REFUSED : TARGET_EXISTS;
    return target;
}

// The temporary name of `path`: the path and STR_TEMP_SUFFIX, in `temp`. A
// plain file of that name is what an interrupted run left (the name is the
// program's own) and is deleted. A link or any other reparse point there is
// not ours and stays (nothing there at all reads as all attributes, that bit
// included); a directory cannot be deleted as a file. Either of them in the way
// makes the temporary file's creation fail.
static void ClearTemporaryName(const char *path, int length, char *temp) {
    StringFromBuffer(StringFromBuffer(temp, path, length), STR_TEMP_SUFFIX, TEMP_SUFFIX_LENGTH);
    if (!(GetFileAttributesA(temp) & FILE_ATTRIBUTE_REPARSE_POINT)) DeleteFileA(temp);
}

// Copies a stored entry's data to outputHandle, decrypting when needed.
static void CopyStoredEntry() {
    LONG size = remainingCompressed;
    if (size > COPY_CHUNK) size = COPY_CHUNK;
    if (size < 0) size = 0;
    BYTE *buffer = (BYTE *)MemAlloc((DWORD)size + 2);
    if (!buffer) return;  // absorbed: the entry fails its CRC comparison
    DWORD got;
    while ((got = ReadEntryInput(buffer, COPY_CHUNK)) != 0 && WriteEntryOutput(buffer, got)) {
    }
    MemFree(buffer);
    EndEntryOutput(true);
}

// Data phase: the entry's data into outputHandle and entryCrc; ENTRY_WRITTEN
// when the CRC matches. END_PASS for a method the program cannot decode.
static EntryOutcome WriteEntryData() {
    // One pending message keeps the window alive, taken before a file once
    // PUMP_INTERVAL has passed since the last look: a look at the queue costs
    // more than writing a small file, so it is not made for every file.
    DWORD now = GetTickCount();
    if (now - lastPump >= PUMP_INTERVAL) {
        lastPump = now;
        MSG message;
        if (PeekMessageA(&message, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    StartEntryOutput();
    // An entry without compressed data whose sizes and CRC went into a data
    // descriptor only is a streamed one: its empty output must not pass for
    // the file, so it fails. A deflate stream is never empty, so for that
    // method no compressed data is enough to tell.
    bool streamed = localHeader.compressedSize == 0 && (localHeader.flags & ZIP_FLAG_DESCRIPTOR);
    if (localHeader.method == METHOD_STORED) {
        if (streamed)
            EndEntryOutput(false);
        else
            CopyStoredEntry();
    } else if (localHeader.method == METHOD_DEFLATED) {
        if (remainingCompressed > 0)
            InflateEntry();
        else
            EndEntryOutput(false);
    } else {
        ShowError(STR_UNKNOWN_METHOD, STR_ERROR_CAPTION);
        return END_PASS;
    }
    return EntryCrcMatches() ? ENTRY_WRITTEN : NEXT_ENTRY;
}

// Closing: the file gets the entry's time. False, after "Cannot close the
// file", when closing failed: what was written may not be there.
static bool CloseOutputFile(const char *path) {
    SetFileTimeFromDos(outputHandle, localHeader.modTime | ((DWORD)localHeader.modDate << 16));
    BOOL closed = CloseHandle(outputHandle);
    outputHandle = 0;
    if (!closed) ShowError(path, STR_CANNOT_CLOSE);
    return closed;
}

// One selected entry after the password phase; `path`, `dir` and `temp` have
// PATH_BUFFER_SIZE bytes each. A directory entry needs its directory and every
// missing parent; whatever the overwrite policy answers about one that exists,
// the directory is what was wanted and the entry is done.
//
// A file entry's data goes straight to its name only when it takes one write
// at most (one output block): such a file is created, written and closed at
// once. A larger entry, and every entry that replaces an existing file, is
// written to a temporary file in the same folder, which takes the name once it
// is complete, closed and its CRC matched, and is deleted otherwise: a damaged
// entry, a full disk, a wrong password or a run ended half-way never leaves
// part of a file under the name, nor costs an existing file. The entry is done
// only once its file is closed and in place.
__attribute__((noinline)) static EntryOutcome WriteEntry(const char *name, char *path, char *dir, char *temp) {
    char last = EntryPath(name, path);
    if (!last) return ENTRY_REFUSED;
    bool directory = last == '/' || last == '\\';
    int length = TextLength(path);
    // A new file whose temporary name would not fit is written in place.
    bool direct = localHeader.uncompressedSize <= OUTPUT_BLOCK || length + TEMP_SUFFIX_LENGTH >= MAX_PATH;
    Target target = OpenTarget(path, last, direct);
    bool replacing = target.state == TARGET_EXISTS;
    if (target.state == TARGET_REFUSED) return ENTRY_REFUSED;
    // Where a file may go through its temporary name, an interrupted run's
    // leftover goes, also when the file is then kept.
    if (!directory && target.state != TARGET_CREATED) ClearTemporaryName(path, length, temp);
    if (replacing) {
        // What the overwrite policy keeps is done, and so is a directory.
        if (!OverwriteWanted(path) || directory) return ENTRY_DONE;
        // Refused: a path too long for the temporary name, and a read-only
        // file, which the rename would replace where writing it would fail.
        if (length + TEMP_SUFFIX_LENGTH >= MAX_PATH || (target.attributes & FILE_ATTRIBUTE_READONLY))
            return ENTRY_REFUSED;
        direct = false;
    } else if (target.state == TARGET_MISSING) {
        if (!MakeDirectories(path, dir)) return STOP_WALK;
        if (directory) return IsDirectory(GetFileAttributesA(path)) ? ENTRY_DONE : ENTRY_REFUSED;
    }
    outputHandle = target.handle;
    if (!direct) {
        outputHandle = CreateNewFile(temp);
        if (outputHandle == INVALID_HANDLE_VALUE) {
            ShowError(temp, STR_CANNOT_OPEN);
            return NEXT_ENTRY;
        }
    } else if (target.state != TARGET_CREATED) {
        outputHandle = CreateNewFile(path);
    }
    if (outputHandle == INVALID_HANDLE_VALUE) return ENTRY_REFUSED;
    EntryOutcome outcome = WriteEntryData();
    // Closing failed: what was written may not be there.
    if (!CloseOutputFile(path) && outcome == ENTRY_WRITTEN) outcome = NEXT_ENTRY;
    if (outcome == ENTRY_WRITTEN) {
        outcome = ENTRY_DONE;
        // Into place: over the file being replaced; a new file's name must
        // still be free (a plain rename fails when it was taken meanwhile).
        // Where MoveFileExA is missing (9x), delete first, then move; any
        // other failure leaves the old file as it is. (MOVEFILE_REPLACE_EXISTING
        // is 1.)
        if (!direct && !MoveFileExA(temp, path, replacing)) {
            if (replacing && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) DeleteFileA(path);
            if (!MoveFileA(temp, path)) outcome = ENTRY_REFUSED;
        }
        // The replacement keeps the replaced file's attributes (hidden, system, ...).
        if (outcome == ENTRY_DONE && replacing) SetFileAttributesA(path, target.attributes);
    }
    // Gone already once it took the name.
    if (!direct) DeleteFileA(temp);
    return outcome;
}

// One selected entry after the password phase: marks it done, and shows
// "Cannot open file .." for what cannot be made, here in one place.
static EntryOutcome ExtractEntry(HWND list, const char *name, char *path, char *dir, char *temp) {
    EntryOutcome outcome = WriteEntry(name, path, dir, temp);
    if (outcome == ENTRY_REFUSED) ShowError(path, STR_CANNOT_OPEN);
    if (outcome == ENTRY_DONE) MarkEntryDone(list);
    return outcome;
}

// ==== the passes ====================================================================

// The listing pass: every entry's name, as stored, into the list, which keeps
// the names sorted. A walk that ends without finding any entry is reported.
// `last` (MAX_ENTRY_NAME + 1 bytes) holds the list's last item: a name that
// sorts after it is appended, which spares the list the search for its place,
// so an archive written in the list's order costs one comparison per entry.
static void ListEntries(HWND list, char *name, char *last) {
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    last[0] = 0;
    WalkStep step;
    while ((step = NextEntry(name)) == WALK_ENTRY) {
        bool after = lstrcmpiA(name, last) > 0;
        SendMessageA(list, after ? LB_INSERTSTRING : LB_ADDSTRING, (WPARAM)-1, (LPARAM)name);
        if (after) StringFromBuffer(last, name, MAX_ENTRY_NAME);
    }
    if (step == WALK_END && SendMessageA(list, LB_GETCOUNT, 0, 0) == 0)
        ShowError(STR_ERROR_READING, STR_ERROR_CAPTION);
}

// The extraction pass over the entries selected in the list; true when nothing
// is left selected at the end. `name` has MAX_ENTRY_NAME + 1 bytes, `path` and
// `dir` and `temp` PATH_BUFFER_SIZE each.
static bool ExtractSelected(HWND list, char *name, char *path, char *dir, char *temp) {
    RestartEntrySearch();
    // True once the entry taken up last needs no password or has passed its
    // check; the closing step runs only then.
    bool proceed = false;
    for (;;) {
        WalkStep step = NextEntry(name);
        if (step == WALK_ABORT) return false;
        if (step == WALK_END) break;
        if (!IsEntrySelected(list, name)) continue;
        SeekArchive((LONG)entryData, FILE_BEGIN);
        proceed = PasswordPhase();
        if (!proceed) break;
        EntryOutcome outcome = ExtractEntry(list, name, path, dir, temp);
        if (outcome == STOP_WALK) break;
        if (outcome == END_PASS) return false;
    }
    if (!proceed) return false;
    if (SendMessageA(list, LB_GETSELCOUNT, 0, 0) != 0) {
        ShowError(STR_NOT_EXTRACTED, STR_ERROR_CAPTION);
        return false;
    }
    if (!autoStart && showFinishedMessage) ShowMessage(STR_ALL_EXTRACTED, STR_FINISHED, MB_OK);
    return true;
}

bool ExtractEntries(HWND dialog, int listControlId, bool listOnly) {
    if (!StartWalk()) return false;
    HWND list = GetDlgItem(dialog, listControlId);
    // One block for the pass: the local header read with the name, the name
    // (with a terminator after the longest one), the destination path, its
    // directory part and its temporary name.
    char *block = (char *)MemAlloc(LOCAL_HEADER_SIZE + MAX_ENTRY_NAME + 1 + 3 * PATH_BUFFER_SIZE);
    if (!block) return false;
    char *name = block + LOCAL_HEADER_SIZE;
    char *path = name + MAX_ENTRY_NAME + 1;
    bool result = false;
    if (listOnly)
        ListEntries(list, name, path);
    else
        result = ExtractSelected(list, name, path, path + PATH_BUFFER_SIZE, path + 2 * PATH_BUFFER_SIZE);
    MemFree(block);
    return result;
}
