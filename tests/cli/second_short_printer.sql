-- BE0009: BE0001 again, a second printer whose net sale is 0,01 short on 2017-01-13 (item 64).
INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO, gt, gtInicial) VALUES
  (21, 9, 'BE0009', '2017-01-12', 10, 100, 1100.00, 1000.00),
  (22, 9, 'BE0009', '2017-01-13', 11, 110, 1300.00, 1100.00);
INSERT INTO totalizadores (idReducao, codTotalizador, valor) VALUES
  (22, 'Can-T', 10.00),
  (22, 'DT', 5.00);
INSERT INTO movimentacao (idMovimentacao, CCF, stMov, tpNota, numFabricacao, numNF) VALUES
  (31, 1, 'E', 'CF', 'BE0009', 98),
  (32, 2, 'E', 'CF', 'BE0009', 99),
  (33, 3, 'E', 'CF', 'BE0009', 101),
  (34, 4, 'E', 'CF', 'BE0009', 102),
  (35, 5, 'E', 'CF', 'BE0009', 103);
INSERT INTO itens (idItem, idMovimentacao, idProduto, qtde, valUn, valAcrecimo, valDesconto,
                   subTotal, cancelado) VALUES
  (61, 31, 1, 1, 60.00, 0, 0, 60.00, 'N'),
  (62, 32, 1, 2, 20.00, 0, 0, 40.00, 'N'),
  (63, 33, 1, 2, 50.00, 0, 5.00, 95.00, 'N'),
  (64, 34, 1, 1, 89.99, 0, 0, 89.99, 'N'),
  (65, 35, 1, 1, 10.00, 0, 0, 10.00, 'S');
