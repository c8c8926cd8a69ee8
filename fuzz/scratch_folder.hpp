#pragma once
// A private folder for the targets that fuzz a file reader through a real file: made once per process
// under the temporary folder, removed when the process ends.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace sorivane {

const std::filesystem::path& scratch_folder();

// Replaces the file with exactly these bytes; aborts when it cannot, as the run would prove nothing.
void write_scratch_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);

}  // namespace sorivane
