/* The floor of compare.sh: the least a statically linked program pays to start and end,
   linked as quaridex-base is (static, at a fixed address), so a query's time over this one's
   is what the query itself costs. */
int main(void) { return 0; }
