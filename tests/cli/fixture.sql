-- Printers and days for the command line tests (amounts as the printer and the items give them).
--   BE0001 2017-01-12  everything agrees
--   BE0001 2017-01-13  gross and net sale 0,01 short in the items (item 4); the net sale correction
--                      writes 90 into valUn of item 4
--   DR0002 2017-01-12  the items add up to more than the printer recorded: yellow, -0,5
--   DR0002 2017-01-13  agrees; coupon 11 has no item, coupon 13 is missing
--   XX0003 2017-01-20  3 x 0,3333: agrees when rounded, 0,01 short when truncated
--   ND0004 2017-01-25  the one item that could take the net sale correction has no unit price
--   Q"1,2\ 2017-02-01  a serial number that CSV and JSON must quote
--   EX0005 2017-03-01  one item of each kind that explain lists (see the test)
--   GP0006 April 2017  CRZ 1, 3, 4, 7, 9 on the 1st, 3rd, 4th, 7th and 10th: CRZ 2, 5, 6 and 8 are
--                      missing from the database
INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO, gt, gtInicial) VALUES
  (1, 1, 'BE0001', '2017-01-12', 10, 100, 1100.00, 1000.00),
  (2, 1, 'BE0001', '2017-01-13', 11, 110, 1300.00, 1100.00),
  (3, 2, 'DR0002', '2017-01-12', 4, 30, 400.00, 400.00),
  (4, 2, 'DR0002', '2017-01-13', 5, 50, 500.00, 400.00),
  (5, 3, 'XX0003', '2017-01-20', 1, 10, 1.00, 0.00),
  (6, 4, 'ND0004', '2017-01-25', 1, 10, 10.00, 0.00),
  (7, 5, 'Q"1,2\\', '2017-02-01', 1, 1, 0.00, 0.00),
  (8, 6, 'EX0005', '2017-03-01', 1, 10, 15.68, 0.00),
  (9, 7, 'GP0006', '2017-04-01', 1, 10, 0.00, 0.00),
  (10, 7, 'GP0006', '2017-04-03', 3, 30, 0.00, 0.00),
  (11, 7, 'GP0006', '2017-04-04', 4, 40, 0.00, 0.00),
  (12, 7, 'GP0006', '2017-04-07', 7, 70, 0.00, 0.00),
  (13, 7, 'GP0006', '2017-04-10', 9, 90, 0.00, 0.00);

INSERT INTO totalizadores (idReducao, codTotalizador, valor) VALUES
  (2, 'Can-T', 10.00),
  (2, 'DT', 5.00),
  (4, 'AT', 1.50),
  (8, 'Can', 9.00);

INSERT INTO movimentacao (idMovimentacao, CCF, stMov, tpNota, numFabricacao, numNF) VALUES
  (1, 1, 'E', 'CF', 'BE0001', 98),
  (2, 2, 'E', 'CF', 'BE0001', 99),
  (3, 3, 'E', 'CF', 'BE0001', 101),
  (4, 4, 'E', 'CF', 'BE0001', 102),
  (5, 5, 'E', 'CF', 'BE0001', 103),
  (6, 1, 'E', 'CF', 'DR0002', 20),
  (7, 10, 'E', 'CF', 'DR0002', 40),
  (8, 11, 'E', 'CF', 'DR0002', 41),
  (9, 12, 'E', 'CF', 'DR0002', 42),
  (10, 14, 'E', 'CF', 'DR0002', 43),
  (11, 1, 'E', 'CF', 'XX0003', 5),
  (12, 1, 'E', 'CF', 'ND0004', 1),
  (13, 1, 'E', 'CF', 'EX0005', 1),
  (14, 2, 'E', 'CF', 'EX0005', 2),
  (15, 3, 'C', 'CF', 'EX0005', 3),
  (16, 4, 'M', 'CF', 'EX0005', 4),
  (17, 5, 'E', 'D2', 'EX0005', 5),
  (18, 6, 'E', 'CF', 'EX0005', 6);

INSERT INTO itens (idItem, idMovimentacao, idProduto, qtde, valUn, valAcrecimo, valDesconto,
                   subTotal, cancelado) VALUES
  (1, 1, 1, 1, 60.00, 0, 0, 60.00, 'N'),
  (2, 2, 1, 2, 20.00, 0, 0, 40.00, 'N'),
  (3, 3, 1, 2, 50.00, 0, 5.00, 95.00, 'N'),
  (4, 4, 1, 1, 89.99, 0, 0, 89.99, 'N'),
  (5, 5, 1, 1, 10.00, 0, 0, 10.00, 'S'),
  (6, 6, 1, 1, 0.50, 0, 0, 0.50, 'N'),
  (7, 7, 1, 1, 30.00, 1.50, 0, 31.50, 'N'),
  (8, 9, 1, 1, 38.50, 0, 0, 38.50, 'N'),
  (9, 10, 1, 1, 30.00, 0, 0, 30.00, 'N'),
  (10, 11, 1, 3, 0.3333, 0, 0, 1.00, 'N'),
  (11, 12, 1, 1, NULL, 0, 0, NULL, 'N'),
  (12, 13, 1, 5, 0.535, 0, 0, 2.675, 'N'),
  (13, 13, 1, 1, 3.00, 0, NULL, 3.00, 'N'),
  (14, 14, 1, 1, 4.00, 0, 0, 4.00, 'S'),
  (15, 15, 1, 1, 5.00, 0, 0, 5.00, 'N'),
  (16, 16, 1, 1, 6.00, 0, 0, 6.00, 'N'),
  (17, 17, 1, 1, 7.00, 0, 0, 7.00, 'N'),
  (18, 18, 1, 1, 1.00, 0, 0, 1.00, 'N');
