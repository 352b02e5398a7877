/*
 * Answers a head request with a picture drawn on the spot: the first body byte picks the face
 * colour, HeadPicture builds a whole BMP in memory, and the reply carries the number, the size and
 * the bytes.
 */
#include "picture_role.h"

#include "body_fields.h"
#include "session.h"

namespace {

// The picture server's head picture: a 24-bit BMP, 64 × 64, a round face
// whose colour follows the head number.
protocol::Bytes HeadPicture(std::uint8_t head) {
  // A row is 64 * 3 = 192 bytes, a multiple of 4, so the rows need none of the padding BMP
  // demands; another width might. The file size is 54 + 192 * 64 = 12342.
  const int w = 64, h = 64, row = w * 3;
  protocol::Bytes b{'B', 'M'};
  PutLe(b, 54 + row * h, 4);
  PutLe(b, 0, 4);
  PutLe(b, 54, 4);
  PutLe(b, 40, 4);
  PutLe(b, w, 4);
  PutLe(b, h, 4);
  PutLe(b, 1, 2);
  PutLe(b, 24, 2);
  PutLe(b, 0, 4);
  PutLe(b, std::uint64_t(row) * h, 4);
  for (int i = 0; i < 4; ++i) PutLe(b, 0, 4);
  // Each channel wraps at 256: head 5 gives blue 90 + 185 = 275, stored as 19.
  const std::uint8_t face[3] = {std::uint8_t(90 + head * 37), std::uint8_t(170 + head * 13), 240};  // B, G, R
  auto inside = [](int x, int y, int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
  for (int y = h - 1; y >= 0; --y) {  // bottom-up rows
    for (int x = 0; x < w; ++x) {
      bool eye = inside(x, y, 22, 26, 4) || inside(x, y, 42, 26, 4);
      bool mouth = y >= 40 && y <= 44 && inside(x, y, 32, 32, 14) && !inside(x, y, 32, 30, 11);
      if (eye || mouth) {
        b.insert(b.end(), {40, 40, 40});
      } else if (inside(x, y, 32, 32, 28)) {
        b.insert(b.end(), {face[0], face[1], face[2]});
      } else {
        b.insert(b.end(), {110, 60, 20});  // the hall's dark blue
      }
    }
  }
  return b;
}

}  // namespace

void DevPictureRole::OnClientPacket(DevSession& s, std::uint32_t type, const protocol::Bytes& body) {
  if (type != protocol::kHeadRequest) return;
  // An empty body counts as head 0.
  std::uint8_t head = body.empty() ? 0 : body[0];
  protocol::Bytes picture = HeadPicture(head);
  protocol::Bytes reply{head};
  PutLe(reply, picture.size(), 4);
  reply.insert(reply.end(), picture.begin(), picture.end());
  s.Send(protocol::kHead, reply);
}
