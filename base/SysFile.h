#pragma once
// Opening a file by path for base/'s streams and readers: binary mode, not inherited by child
// processes, and on Windows through the wide (UTF-16) call, so every name reaches the system
// unchanged.
#include <string>

enum class TOpenFor { Read, Write, ReadWrite, Create };

// A descriptor, or -1 with errno set. Create makes the file, or empties an existing one, for
// reading and writing; while it stays open others may read it but nobody else may write to it.
int OpenFileDescriptor(const std::string& path, TOpenFor how);
