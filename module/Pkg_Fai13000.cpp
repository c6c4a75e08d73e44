// Package unit Pkg_Fai13000.
namespace Pkg_Fai13000 {}
