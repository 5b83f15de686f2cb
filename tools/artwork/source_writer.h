// Writes constant tables as C++ source files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace artwork {

class SourceWriter {
 public:
  // Opens `path` and writes the generated-file banner and the include line.
  SourceWriter(const std::string& path, const char* generator, const char* header);
  ~SourceWriter();
  SourceWriter(const SourceWriter&) = delete;
  SourceWriter& operator=(const SourceWriter&) = delete;

  // `const std::array<TYPE, n> NAME = {...};` with the values 16 to a line.
  void table(const char* type, const char* name, const std::vector<int>& values);
  // `const std::array<TYPE, n> NAME = {...};` whose elements are tables themselves.
  void nestedTable(const char* type, const char* name, const std::vector<std::vector<int>>& tables);
  // A raw line.
  void line(const std::string& text);
  bool ok() const { return out_ != nullptr && !failed_; }

 private:
  void values(const std::vector<int>& values, const char* indent);
  std::FILE* out_;
  bool failed_ = false;
};

}  // namespace artwork
