// Placeholder until the installation run is built; replaced by its real sources.
namespace telkaro {
void RunInstallationStub() {}
}  // namespace telkaro
