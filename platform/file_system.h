// The host file system service, below the DOS layer. Abstract so the DOS layer can be
// tested on FakeFileSystem, an in-memory tree that records the calls made of it;
// RealFileSystem makes the system calls.
#pragma once

class FileSystem {
 public:
  virtual ~FileSystem() = default;
};

class RealFileSystem : public FileSystem {};
