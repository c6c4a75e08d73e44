// The package's own unit; its initialization runs when the package is loaded.
namespace Pkg_qr {
extern const char* const PackageName = "_qr.bpl";
}
