// Writes OBJECTS.DAT: three point clouds, then each picture's palette followed by the picture.
//   objects_gen OUT.DAT
#include <cstdio>
#include <vector>

#include "tools/artwork/clouds.h"
#include "tools/artwork/pictures.h"
#include "tools/artwork/quantise.h"

namespace {

// Writes six bytes a point, low byte first whatever the host's byte order: -2 becomes FE FF.
void appendCloud(std::vector<uint8_t>& out, const artwork::Cloud& cloud) {
  for (const artwork::CloudPoint& p : cloud) {
    for (int16_t v : p) {
      out.push_back(uint8_t(uint16_t(v) & 0xFF));
      out.push_back(uint8_t(uint16_t(v) >> 8));
    }
  }
}

// The stretch has to come before quantise, so that palette and pixels are made from the stretched
// colours.
void appendPicture(std::vector<uint8_t>& out, const artwork::PixelShader& shade) {
  artwork::RgbImage image = artwork::renderPicture(shade);
  artwork::stretchToWhite(image);
  artwork::IndexedPicture picture = artwork::quantise(image);
  out.insert(out.end(), picture.palette.begin(), picture.palette.end());
  out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: objects_gen OUT.DAT\n");
    return 2;
  }
  std::vector<uint8_t> data;
  // The file gets no header or lengths, so a reader depends on this order and on fixed sizes.
  appendCloud(data, artwork::seaUrchin());
  appendCloud(data, artwork::spiralShell());
  appendCloud(data, artwork::starfish());
  appendPicture(data, artwork::tidePoolRadiance);
  appendPicture(data, artwork::underwaterRadiance);
  std::FILE* out = std::fopen(argv[1], "wb");
  bool ok = out && std::fwrite(data.data(), 1, data.size(), out) == data.size();
  // fclose stands first in the test so that the file is closed even after a failed write; a failed
  // flush counts as an error too.
  if (out) ok = std::fclose(out) == 0 && ok;
  if (!ok) std::fprintf(stderr, "objects_gen: cannot write %s\n", argv[1]);
  return ok ? 0 : 1;
}
