// Build-time tool: compresses one catalogue with gzip and writes it as a C++
// source that returns the compressed bytes, so the program carries its
// catalogues and reads no file at run time.
//
//   embed_catalogue <catalogue.json> <output.cpp>
//
// The generated function is named after the file's base name, each run of
// letters and digits capitalised: "pt_BR.json" gives
// plugin::embedded::PtBRJson. The output depends on the input bytes only: the
// gzip header carries no time and no file name.

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

namespace {

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in),
             std::istreambuf_iterator<char>());
  return !in.bad();
}

bool gzip(const std::string& data, std::string& out) {
  if (data.size() > std::numeric_limits<uInt>::max()) {
    return false;
  }
  z_stream stream{};
  // 16 + window bits asks for a gzip wrapper; without a header record zlib
  // writes a zero time and no name.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  out.assign(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return status == Z_STREAM_END;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string functionName(const std::string& file_name) {
  std::string name;
  bool start = true;
  for (const char c : file_name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      start = true;
      continue;
    }
    name += start
                ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                : c;
    start = false;
  }
  return name;
}

std::string source(const std::string& file_name, const std::string& bytes) {
  std::ostringstream out;
  out << "// generated from " << file_name << " \u2014 do not edit\n"
      << "#include <string_view>\n\n"
      << "namespace plugin::embedded {\n"
      << "namespace {\n"
      << "const unsigned char kData[] = {";
  char hex[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 12 == 0 ? "\n    " : " ");
    std::snprintf(hex, sizeof(hex), "0x%02x,",
                  static_cast<unsigned char>(bytes[i]));
    out << hex;
  }
  out << "\n};\n"
      << "}  // namespace\n\n"
      << "std::string_view " << functionName(file_name) << "() {\n"
      << "  return {reinterpret_cast<const char*>(kData), sizeof(kData)};\n"
      << "}\n\n"
      << "}  // namespace plugin::embedded\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: embed_catalogue <catalogue.json> <output.cpp>\n");
    return 2;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];
  std::string data;
  if (!readFile(input, data)) {
    std::fprintf(stderr, "embed_catalogue: cannot read %s\n", input.c_str());
    return 1;
  }
  std::string compressed;
  if (!gzip(data, compressed)) {
    std::fprintf(stderr, "embed_catalogue: cannot compress %s\n",
                 input.c_str());
    return 1;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << source(baseName(input), compressed);
  out.close();
  if (!out) {
    std::fprintf(stderr, "embed_catalogue: cannot write %s\n", output.c_str());
    std::remove(output.c_str());
    return 1;
  }
  return 0;
}
