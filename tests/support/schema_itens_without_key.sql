-- Replaces `itens` of schema.sql by the same table without any primary or unique key, as some
-- shops' databases hold it. Run after schema.sql.
DROP TABLE itens;
CREATE TABLE itens (
  idItem INT NULL,
  idMovimentacao INT NULL,
  idProduto INT NULL,
  qtde DECIMAL(15,3) NULL,
  valUn DECIMAL(15,4) NULL,
  valAcrecimo DECIMAL(15,4) NULL,
  valDesconto DECIMAL(15,4) NULL,
  subTotal DECIMAL(15,4) NULL,
  cancelado CHAR(1) NULL
) ENGINE=InnoDB;
