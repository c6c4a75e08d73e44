// The package's own unit; its initialization runs when the package is loaded.
namespace Pkg_ger {
extern const char* const PackageName = "_ger.bpl";
}
