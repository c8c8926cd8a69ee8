#pragma once
// A sysfs tree in a temporary folder, laid out as the kernel lays it out: PCI and platform devices, DRM cards and
// their connectors, I2C adapters under a device or inside a connector. Links are relative, as sysfs has them.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace sorivane::test {

class SysfsTree {
 public:
  using Path = std::filesystem::path;

  SysfsTree() {
    static int made = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("sorivane_sysfs_" + std::to_string(::getpid()) + "_" + std::to_string(made++));
    std::filesystem::create_directories(root_ / "bus/i2c/devices");
    std::filesystem::create_directories(root_ / "class/drm");
  }
  ~SysfsTree() { std::filesystem::remove_all(root_); }
  SysfsTree(const SysfsTree&) = delete;
  SysfsTree& operator=(const SysfsTree&) = delete;

  Path drm_class() const { return root_ / "class/drm"; }
  Path i2c_devices() const { return root_ / "bus/i2c/devices"; }

  // devices/pci0000:00/<address> with its class ("0x030000" a display controller) on the PCI bus.
  Path pci_device(const std::string& address, const std::string& class_code) {
    const Path device = root_ / "devices" / ("pci" + address.substr(0, 7)) / address;
    std::filesystem::create_directories(device);
    write(device / "class", class_code + "\n");
    link(device / "subsystem", root_ / "bus/pci");
    return device;
  }

  // devices/platform/<name>: a device on no PCI bus, such as a virtual display card.
  Path platform_device(const std::string& name) {
    const Path device = root_ / "devices/platform" / name;
    std::filesystem::create_directories(device);
    link(device / "subsystem", root_ / "bus/platform");
    return device;
  }

  // <device>/drm/card<N>, whose device is the one it sits on.
  Path card(const Path& device, int number) {
    const Path card = device / "drm" / ("card" + std::to_string(number));
    std::filesystem::create_directories(card);
    link(card / "device", device);
    link(drm_class() / card.filename(), card);
    return card;
  }

  // <card>/card<N>-<name>, with the files drm_sysfs.c gives it; `connector_id` only where the kernel has one.
  Path connector(const Path& card, const std::string& name, const std::vector<std::uint8_t>& edid,
                 std::optional<std::uint32_t> connector_id = std::nullopt) {
    const Path connector = card / (card.filename().string() + "-" + name);
    std::filesystem::create_directories(connector);
    write(connector / "status", edid.empty() ? "disconnected\n" : "connected\n");
    write(connector / "edid", std::string(edid.begin(), edid.end()));
    if (connector_id) write(connector / "connector_id", std::to_string(*connector_id) + "\n");
    link(connector / "device", card);
    link(drm_class() / connector.filename(), connector);
    return connector;
  }

  // <parent>/i2c-<bus> with its name, listed on the I2C bus.
  Path adapter(const Path& parent, int bus, const std::string& name) {
    const Path adapter = parent / ("i2c-" + std::to_string(bus));
    std::filesystem::create_directories(adapter);
    write(adapter / "name", name + "\n");
    link(i2c_devices() / adapter.filename(), adapter);
    return adapter;
  }

  // The connector's "ddc" link to an adapter.
  void ddc(const Path& connector, const Path& adapter) { link(connector / "ddc", adapter); }

 private:
  static void write(const Path& file, const std::string& content) { std::ofstream(file, std::ios::binary) << content; }
  static void link(const Path& at, const Path& target) {
    std::filesystem::create_directories(target);
    std::filesystem::create_directory_symlink(std::filesystem::relative(target, at.parent_path()), at);
  }

  Path root_;
};

}  // namespace sorivane::test
