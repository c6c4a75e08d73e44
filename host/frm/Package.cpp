// The package's own unit; its initialization runs when the package is loaded.
namespace Pkg_frm {
extern const char* const PackageName = "_frm.bpl";
}
