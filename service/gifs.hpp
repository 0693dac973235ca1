// A small built-in GIF catalogue: the images are drawn by the service itself, so the picker
// works without any outside network.
#pragma once

#include <string>
#include <vector>

namespace tindrel::svc {

struct Gif {
  std::string id;
  std::string title;
};

const std::vector<Gif>& gif_catalogue();
// The GIF file of a catalogue entry; empty when the id is unknown.
std::string render_gif(const std::string& id);

}  // namespace tindrel::svc
