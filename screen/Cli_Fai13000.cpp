// Unit Cli_Fai13000: the billing summary screen.
namespace Cli_Fai13000 {}
