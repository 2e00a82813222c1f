// Plain file access, whole-file reads and atomic writes, directory listing,
// and the folders of the program.
//
// Paths are opaque bytes: they are handed to the system exactly as given,
// never converted or cut.
#pragma once

#include <cstdint>

class string;
struct OSFILE;
struct DIRITER;

// Open flags of Os_OpenFile.
constexpr uint32_t OS_FILE_READ = 1;         // read access
constexpr uint32_t OS_FILE_WRITE = 2;        // write access
constexpr uint32_t OS_FILE_CREATE = 4;       // create; an existing file is truncated
constexpr uint32_t OS_FILE_SHARE_READ = 8;   // others may read (always so here)
constexpr uint32_t OS_FILE_SHARE_WRITE = 16; // others may write (always so here)

// Opens a regular file with the access of the flags. Without OS_FILE_CREATE
// the file must exist; with it the file is created (mode 0666 less the umask)
// or truncated. The sharing bits ask for nothing: POSIX files are always
// shared. Null when the file cannot be opened or is a folder.
[[nodiscard]] OSFILE* Os_OpenFile(const char* path, uint32_t flags);

// Closes the file; null and stale handles are ignored.
void Os_CloseFile(OSFILE* file);

// The low 32 bits of the file's size; 0 for null.
uint32_t Os_GetFileSize(OSFILE* file);

// The whole size; -1 when it cannot be read or for null.
int64_t Os_GetFileSize64(OSFILE* file);

// Reads at most size bytes at the current position (going on after short
// reads until size bytes or the end). Bytes read; 0 for null, a size of 0 or
// less, a failure, or the end of the file.
[[nodiscard]] int32_t Os_ReadFile(OSFILE* file, void* buffer, int32_t size);


// The size of the regular file at path (a link counts as what it points
// to): -1 when nothing can be found there, -2 when it is not a regular file
// (a folder, a pipe, a device).
int64_t Os_GetRegularFileSize(const char* path);

// Reads a whole file into a new buffer with one extra 0 byte after the
// data; *size (when given) gets the byte count, a 64-bit number. Null (and
// *size 0) when the file cannot be read or memory is short. Release the
// buffer with Os_FreeFileData.
[[nodiscard]] uint8_t* Os_ReadWholeFile(const char* path, int64_t* size);
void Os_FreeFileData(uint8_t* data);

// Writes a file so that it is either wholly the new content or still the
// old one: a temporary file with a short name in the same folder receives
// the bytes and the mode, is flushed to the disk (fsync) and renamed over
// the file, locked (flock) by the writer until then; the folder is flushed
// too.
//   - A symbolic link is written through: its target (followed through
//     chains of links, relative ones from the link's folder) gets the new
//     content and the link stays a link. A link whose target does not exist
//     yet creates it.
//   - An existing file keeps its permission bits; mode applies to a new file
//     (or always, with OS_ATOMIC_FORCE_MODE added to it).
// Returns 0 on success, else the errno value of the failing step (the old
// file is untouched and no temporary file is left). A process killed while
// it writes leaves the old file whole; at worst its temporary file stays
// beside it, named for the file (".tmp-", eight hexadecimal digits of the
// file name's hash, "-" and six characters), and the next write of the same
// file removes it (only the temporaries of that file that no writer holds).
[[nodiscard]] int Os_WriteFileAtomic(const char* path, const void* data, int64_t size, uint32_t mode);
// The name of every temporary file of Os_WriteFileAtomic begins with this.
constexpr const char* OS_ATOMIC_TEMP_PREFIX = ".tmp-";
// Added to the mode of Os_WriteFileAtomic: the mode replaces an existing
// file's permission bits too (preferences stay private whatever they were).
constexpr uint32_t OS_ATOMIC_FORCE_MODE = 0x10000;

// Called by Os_WriteFileAtomic once the temporary file is complete and
// flushed, just before the rename (tests install it: host_testing.h).
typedef void (*OS_ATOMIC_WRITE_HOOK)(const char* temporaryPath);

// Creates the folder and any missing parents with the given mode; 0 when it
// exists afterwards, else the errno value.
[[nodiscard]] int Os_CreateDirectories(const char* path, uint32_t mode);

// Entry flags of Dir_Next.
constexpr int32_t DIR_FLAG_FOLDER = 1;
constexpr int32_t DIR_FLAG_WRITABLE = 2;   // not read-only
constexpr int32_t DIR_FLAG_READONLY = 4;   // the owner's write bit is clear
constexpr int32_t DIR_FLAG_HIDDEN = 8;     // the name begins with '.'
// Entry kinds of Dir_Next.
constexpr int32_t DIR_KIND_FOLDER = 1;
constexpr int32_t DIR_KIND_FILE = 2;

// Starts listing the folder. The entries (without "." and "..") are read at
// once and sorted by name (bytes compared unsigned). Null when the folder
// cannot be read.
[[nodiscard]] DIRITER* Dir_Open(const char* path);

// The next entry: its name into *name and, when kind is given, its kind.
// Returns the entry flags: DIR_FLAG_READONLY, or else DIR_FLAG_WRITABLE;
// plus DIR_FLAG_HIDDEN; plus DIR_FLAG_FOLDER (a symbolic link counts as
// what it points to). Returns 0 at the end of the listing or for a null
// iterator or name.
int32_t Dir_Next(DIRITER* iterator, string* name, int32_t* kind);

// Ends the listing; null and stale iterators are ignored.
void Dir_Close(DIRITER* iterator);

// Folder watching is not available: returns 0 (no watch) and never calls
// the handler.
typedef void (*DIR_CHANGE_HANDLER)(void* user);
[[nodiscard]] void* Dir_StartWatch(const char* path, DIR_CHANGE_HANDLER handler, void* user);
void Dir_StopWatch(void* watch);

// The path of the program file (/proc/self/exe) into buffer, terminated.
// Returns its length, or 0 when it cannot be read or does not fit.
int32_t Os_GetProgramPath(char* buffer, int32_t size);

// "<folder of the program file>/Resources" into buffer. Returns its length,
// or 0 for a null buffer, a size of 0 or less, a program path that cannot be
// read or was cut, a program in the root folder, or no room for the suffix.
int32_t Os_GetResourceDirectory(char* buffer, int32_t size);

// The step of Os_GetResourceDirectory after the program path was read:
// buffer (size bytes) holds a program path; it is turned in place into
// "<folder>/Resources". Same results.
int32_t Os_ResourceDirectoryFromProgramPath(char* buffer, int32_t size);
