// What script loading needs from the 2D engine: reads from its mounted
// archives and its list runner. The engine installs itself as the current
// reader while it exists; "no current reader" means "no engine".
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;
class CGXPFileLoader;

class IArchiveReader {
 public:
  virtual ~IArchiveReader() = default;
  // The entry of `name` in the mounted archives; the bytes stay the reader's.
  virtual bool ReadArchiveEntry(std::u16string_view name, const std::uint8_t*& data, std::size_t& size) = 0;
  // Runs a list text (one entry name per line) in `L`; true when it ran.
  // The default is RunArchiveList (script_list.h) over this reader.
  virtual bool LoadListBuffer(lua_State* L, const std::uint8_t* data, std::size_t size);
  // What error lines call the entry `name` (narrow): the name itself, or
  // the file of the content folder that serves it.
  virtual std::string SourceName(const std::string& name) { return name; }
};

// The engine's reader while it exists, else null. Not owned.
void SetCurrentArchiveReader(IArchiveReader* reader);
IArchiveReader* CurrentArchiveReader();

// A reader over archives mounted one after another: a name is looked up in
// mount order and the first archive that holds it answers. The content
// folder of development mode (content_folder.h), when there is one, comes
// before them all.
class CGXPArchiveSet : public IArchiveReader {
 public:
  CGXPArchiveSet();
  ~CGXPArchiveSet() override;
  // `path` as for CGXPFileLoader::Open; false when it does not open.
  bool Mount(std::u16string_view path);
  std::size_t Count() const { return loaders_.size(); }
  bool ReadArchiveEntry(std::u16string_view name, const std::uint8_t*& data, std::size_t& size) override;
  std::string SourceName(const std::string& name) override;

 private:
  std::vector<std::unique_ptr<CGXPFileLoader>> loaders_;
};
